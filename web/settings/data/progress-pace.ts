// Progress of a fast transfer arrives for every piece, hundreds of times a second; the screen
// needs it a few times a second. Each change on screen costs the engine a whole frame, and where
// the page is painted on the CPU (the desktop shell without a GPU) a frame costs more than the
// transfer's own work for it: drawing progress ten or twenty times a second took as much time as
// the transfer itself on a busy machine.
//
// Every change of a transfer's block (its text, its fill, the sweeping piece) lands on one shared
// beat, so the changes that fall due together are drawn in one frame.

/** How often the progress on screen may change while a transfer runs. */
export const PROGRESS_PACE_MS = 200;

/** Milliseconds from `now` until the next beat of the shared pace. */
export function untilNextBeat(now = Date.now(), paceMs = PROGRESS_PACE_MS): number {
  return paceMs - (now % paceMs);
}

export interface PacedProgress<Args extends unknown[]> {
  /** Shows the first report at once, then the latest report on the next beat. */
  report(...args: Args): void;
  /** Drops a report still waiting to be shown (the transfer ended). */
  stop(): void;
}

export function pacedProgress<Args extends unknown[]>(show: (...args: Args) => void, paceMs = PROGRESS_PACE_MS): PacedProgress<Args> {
  let shownAt = Number.NEGATIVE_INFINITY;
  let waiting: Args | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const showNow = (args: Args) => {
    shownAt = Date.now();
    show(...args);
  };
  return {
    report(...args) {
      if (timer === undefined && Date.now() - shownAt >= paceMs) {
        showNow(args);
        return;
      }
      waiting = args;
      timer ??= setTimeout(() => {
        timer = undefined;
        const latest = waiting;
        waiting = null;
        if (latest) showNow(latest);
      }, untilNextBeat(Date.now(), paceMs));
    },
    stop() {
      clearTimeout(timer);
      timer = undefined;
      waiting = null;
    },
  };
}
