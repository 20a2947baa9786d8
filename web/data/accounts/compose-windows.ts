// Compose windows belong to the account they were opened for. When the account in use changes
// or signs out, the composer sets that account's windows aside (kept on the device) and brings
// back the windows of the account that is now in use: typed text never goes with the account.
// The composer registers how it does that; this store only says what changed.

export interface AccountChange {
  /** The account no longer in use, whose shown windows are set aside; null when it stays. */
  leaving: string | null;
  /** The account now in use, whose set-aside windows come back; null when none is. */
  arriving: string | null;
  /** The accounts signed out by this change. */
  signedOut: string[];
}

type Keeper = (change: AccountChange) => void;

let keeper: Keeper | null = null;

/** Lets the compose-window store follow account changes; returns the undo. */
export function registerComposeWindowsKeeper(next: Keeper): () => void {
  keeper = next;
  return () => {
    if (keeper === next) keeper = null;
  };
}

export function composeAccountChanged(change: AccountChange): void {
  try {
    keeper?.(change);
  } catch (failure) {
    console.error('[webmail-accounts] failed to set compose windows aside', failure);
  }
}
