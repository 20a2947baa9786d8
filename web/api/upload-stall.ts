// An upload is given up when it sends nothing for a minute. A slow one that keeps moving is never
// cut; once every byte is out, the wait for the answer is timed like any other request's.
export const UPLOAD_STALL_MS = 60_000;

export interface UploadStallWatch {
  /** Bytes moved: the minute starts again. */
  progress(): void;
  /** Every byte is out, or the request ended. */
  stop(): void;
  readonly stalled: boolean;
}

/** Starts watching at once; `abort` ends the request when a minute passes without progress. */
export function watchUploadStall(abort: () => void): UploadStallWatch {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stalled = false;
  const stop = () => clearTimeout(timer);
  const progress = () => {
    stop();
    timer = setTimeout(() => {
      stalled = true;
      abort();
    }, UPLOAD_STALL_MS);
  };
  progress();
  return {
    progress,
    stop,
    get stalled() {
      return stalled;
    },
  };
}
