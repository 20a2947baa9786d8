// Progress of a fast transfer arrives for every piece, hundreds of times a second; the screen
// needs it a few times a second. Redrawing the bar and its text for every piece took a share of
// the transfer's own time.

/** How often the progress on screen is brought up to date while a transfer runs. */
export const PROGRESS_PACE_MS = 100;

export interface PacedProgress<Args extends unknown[]> {
  /** Shows the first report at once, then the latest report at most once per pace. */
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
      }, Math.max(0, paceMs - (Date.now() - shownAt)));
    },
    stop() {
      clearTimeout(timer);
      timer = undefined;
      waiting = null;
    },
  };
}
