// Work that runs for one mailbox in the background (the archive's backfill, its retries) stops
// when the mailbox signs out: each kind of job registers here how it is stopped.
type StopJobs = (mailboxId: string) => void;

const stoppers = new Set<StopJobs>();

/** Registers how a kind of job stops for a mailbox; the answer removes it again. */
export function onMailboxSignedOut(stop: StopJobs): () => void {
  stoppers.add(stop);
  return () => stoppers.delete(stop);
}

export function stopMailboxJobs(mailboxId: string): void {
  for (const stop of stoppers) {
    try {
      stop(mailboxId);
    } catch (failure) {
      console.error('[webmail-accounts] a job of', mailboxId, 'did not stop:', failure);
    }
  }
}
