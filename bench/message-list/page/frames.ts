// Scrolls the list as a quick wheel does, a fixed distance each frame, and records what the
// engine painted: the interval between animation frames, and per frame the work from the scroll
// event to the end of layout (the rows drawn for it), with how many rows entered the window.

export interface FrameRun {
  /** Intervals between consecutive animation frames, ms. */
  intervals: number[];
  /** Script, style and layout per frame, from the scroll event to the laid-out rows, ms. */
  work: number[];
  /** Rows that entered the window, per frame. */
  entered: number[];
  /** The most row elements on the page at once. */
  mostRows: number;
}

const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

/**
 * Intervals between animation frames while nothing changes on the page: the engine's own frame
 * clock, against which the scrolling frames are read (a throttled clock would show here, slow
 * work would not).
 */
export async function restingFrames(frames: number): Promise<number[]> {
  const intervals: number[] = [];
  let last = await frame();
  for (let index = 0; index < frames; index += 1) {
    const now = await frame();
    intervals.push(now - last);
    last = now;
  }
  return intervals;
}

function rowIds(scroller: HTMLElement): Set<string> {
  const ids = new Set<string>();
  for (const row of scroller.querySelectorAll<HTMLElement>('.message-row')) ids.add(row.dataset.rowId ?? row.textContent ?? '');
  return ids;
}

/** Scrolls `frames` frames of `step` px each from `from`, then back to where it started. */
export async function scrollFrames(scroller: HTMLElement, from: number, frames: number, step: number): Promise<FrameRun> {
  scroller.scrollTop = from;
  await frame();
  await frame();
  let scrolledAt = -1;
  const onScroll = () => {
    if (scrolledAt < 0) scrolledAt = performance.now();
  };
  // Capturing on the document runs before the list's own listener on the scroller.
  document.addEventListener('scroll', onScroll, { capture: true, passive: true });
  const run: FrameRun = { intervals: [], work: [], entered: [], mostRows: 0 };
  let before = rowIds(scroller);
  let last = await frame();
  try {
    for (let index = 0; index < frames; index += 1) {
      scroller.scrollTop += step;
      const now = await frame();
      if (scrolledAt >= 0) {
        // Lay the rows out now, inside this frame's measurement; the paint that follows finds it done.
        void scroller.getBoundingClientRect();
        void scroller.scrollHeight;
        run.work.push(performance.now() - scrolledAt);
        scrolledAt = -1;
      }
      run.intervals.push(now - last);
      last = now;
      const after = rowIds(scroller);
      let entered = 0;
      for (const id of after) if (!before.has(id)) entered += 1;
      run.entered.push(entered);
      run.mostRows = Math.max(run.mostRows, after.size);
      before = after;
    }
  } finally {
    document.removeEventListener('scroll', onScroll, { capture: true });
  }
  return run;
}
