// Signing out takes the mailbox's offline copy with it. A failure is only logged: the
// sign-out itself must go through.
import { deleteAllOfflineDatabases, deleteOfflineDatabase, retireOfflineDb } from '@/data/offline';

export async function deleteMailboxOfflineData(mailboxId: string): Promise<void> {
  // Work still in flight for the mailbox must not open the database again once it is gone.
  retireOfflineDb(mailboxId);
  try {
    await deleteOfflineDatabase(mailboxId);
  } catch (failure) {
    console.error('[webmail-accounts] failed to clear offline data for', mailboxId, failure);
  }
}

/** The named mailboxes' databases, then every database of this client left over. */
export async function deleteEveryOfflineDatabase(mailboxIds: readonly string[]): Promise<void> {
  for (const mailboxId of mailboxIds) await deleteMailboxOfflineData(mailboxId);
  try {
    await deleteAllOfflineDatabases();
  } catch (failure) {
    console.error('[webmail-accounts] failed to clear offline data', failure);
  }
}
