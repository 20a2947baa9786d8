// Sizes a sandboxed mail frame to its content. Changes of 2 px or less are ignored and the
// observer fits at most once per animation frame, so the frame's height and its content
// cannot drive each other in a loop.

export const MIN_FRAME_HEIGHT = 32;
const MEASURE_MARGIN = 8;
const SETTLE_DELAYS_MS = [150, 600];

/** Per frame: the height last set, the content it was set for, and how much that grew the frame's viewport. */
const fittedHeights = new WeakMap<HTMLIFrameElement, { height: number; content: number; grewBy: number }>();
const watchers = new WeakMap<HTMLIFrameElement, () => void>();

function frameDocument(frame: HTMLIFrameElement): Document | null {
  try {
    return frame.contentDocument;
  } catch {
    return null;
  }
}

/** Where the body's drawn content ends, in document coordinates; null where the engine cannot say. */
function drawnContentBottom(doc: Document, body: HTMLElement): number | null {
  if (typeof doc.createRange !== 'function') return null;
  const range = doc.createRange();
  range.selectNodeContents(body);
  const rect = range.getBoundingClientRect();
  const scrolled = doc.defaultView?.scrollY ?? 0;
  return rect.bottom + scrolled;
}

export function fitFrameHeight(frame: HTMLIFrameElement): void {
  const doc = frameDocument(frame);
  const body = doc?.body;
  if (!doc || !body) return;
  const root = doc.documentElement;
  // The scrolling element's scroll height is never below the frame's own viewport, so
  // counting it would grow the frame by the margin on every fit and never let it shrink.
  const scrolling = doc.scrollingElement;
  const boxes = Math.max(
    body.offsetHeight,
    root?.offsetHeight ?? 0,
    body === scrolling ? 0 : body.scrollHeight,
    !root || root === scrolling ? 0 : root.scrollHeight,
  );
  // A mail may tie its boxes to the frame's own height (html and body at 100% with
  // !important, 100vh): then the boxes measure the frame, not the mail, and growing the frame
  // by the margin would grow them with it, without end. Such boxes are left out, and once a
  // height is set the frame keeps it while the content still ends within the frame.
  const viewport = doc.defaultView?.innerHeight ?? 0;
  const drawn = drawnContentBottom(doc, body);
  const tiedToFrame = viewport > 0 && Math.abs(boxes - viewport) <= 2;
  const last = fittedHeights.get(frame);
  if (tiedToFrame && last !== undefined && (drawn === null || drawn <= viewport + 2)) return;
  const content = tiedToFrame && drawn !== null ? drawn : Math.max(boxes, drawn ?? 0);
  // Content below a full-viewport block grows by exactly what the frame last grew by: it
  // follows the frame, so the frame stays where it is.
  if (last !== undefined && last.grewBy > 2 && Math.abs(content - last.content - last.grewBy) <= 2) return;
  const height = Math.max(MIN_FRAME_HEIGHT, Math.ceil(content) + MEASURE_MARGIN);
  if (last !== undefined && Math.abs(height - last.height) <= 2) return;
  frame.style.height = `${height}px`;
  fittedHeights.set(frame, { height, content, grewBy: viewport > 0 ? height - viewport : 0 });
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
