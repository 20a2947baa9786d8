// Sizes a sandboxed mail frame to its content. Changes of 2 px or less are ignored and the
// observer fits at most once per animation frame, so the frame's height and its content
// cannot drive each other in a loop.

export const MIN_FRAME_HEIGHT = 32;
const MEASURE_MARGIN = 8;
const SETTLE_DELAYS_MS = [150, 600];

const fittedHeights = new WeakMap<HTMLIFrameElement, number>();
const watchers = new WeakMap<HTMLIFrameElement, () => void>();

function frameDocument(frame: HTMLIFrameElement): Document | null {
  try {
    return frame.contentDocument;
  } catch {
    return null;
  }
}

export function fitFrameHeight(frame: HTMLIFrameElement): void {
  const doc = frameDocument(frame);
  const body = doc?.body;
  if (!doc || !body) return;
  const root = doc.documentElement;
  // The scrolling element's scroll height is never below the frame's own viewport, so
  // counting it would grow the frame by the margin on every fit and never let it shrink.
  const scrolling = doc.scrollingElement;
  const content = Math.max(
    body.offsetHeight,
    root?.offsetHeight ?? 0,
    body === scrolling ? 0 : body.scrollHeight,
    !root || root === scrolling ? 0 : root.scrollHeight,
  );
  const height = Math.max(MIN_FRAME_HEIGHT, Math.ceil(content) + MEASURE_MARGIN);
  const previous = fittedHeights.get(frame);
  if (previous !== undefined && Math.abs(height - previous) <= 2) return;
  frame.style.height = `${height}px`;
  fittedHeights.set(frame, height);
}

/** Stops the timers and the resize observer of a frame. */
export function stopFrameFitting(frame: HTMLIFrameElement): void {
  watchers.get(frame)?.();
  watchers.delete(frame);
}

/** Run on each load of the frame: fit now, twice more as late content settles, then on every resize. */
export function startFrameFitting(frame: HTMLIFrameElement): void {
  stopFrameFitting(frame);
  fittedHeights.delete(frame);
  fitFrameHeight(frame);
  const timers = SETTLE_DELAYS_MS.map((delay) => setTimeout(() => fitFrameHeight(frame), delay));

  let observer: ResizeObserver | null = null;
  let pending: number | null = null;
  const body = frameDocument(frame)?.body;
  if (body && typeof ResizeObserver !== 'undefined') {
    observer = new ResizeObserver(() => {
      if (pending !== null) return;
      pending = requestAnimationFrame(() => {
        pending = null;
        fitFrameHeight(frame);
      });
    });
    observer.observe(body);
  }
  watchers.set(frame, () => {
    timers.forEach(clearTimeout);
    observer?.disconnect();
    if (pending !== null) cancelAnimationFrame(pending);
  });
}
