// How the first-run wizard reaches the local archive: the archive installs itself here, so the
// wizard needs nothing of it while none is built in (the storage step then has no folder to offer).
export interface SetupArchive {
  /** The folder dialog; nothing when cancelled or failed. */
  pickFolder(): Promise<string | null | undefined>;
  /** The proposed archive folder; nothing when none can be worked out. */
  defaultFolder(): Promise<string | null | undefined>;
}

export interface SetupArchiveProvider {
  open(mailboxId: string, accountAddress: string): SetupArchive;
  startBackfill(mailboxId: string): void;
}

let provider: SetupArchiveProvider | null = null;

/** Installs the archive for the wizard; returns a function that removes it again. */
export function registerSetupArchive(next: SetupArchiveProvider): () => void {
  provider = next;
  return () => {
    if (provider === next) provider = null;
  };
}

export function setupArchive(): SetupArchiveProvider | null {
  return provider;
}
