// Drops cached mail older than the mailbox's sync window from the standard folders.
import { warn, type SyncContext } from './context';

export const EVICTION_FOLDERS = ['inbox', 'sent', 'drafts', 'trash', 'spam', 'archive'] as const;
export const DAY_MS = 86_400_000;

export async function evictOldMessages(ctx: SyncContext, days: number): Promise<number> {
  if (!ctx.store.available || !(days > 0) || ctx.mode() === 'full') return 0;
  const cutoff = Date.now() - days * DAY_MS;
  const expired: string[] = [];
  // Custom folders are the user's own filing and are never evicted.
  for (const folder of EVICTION_FOLDERS) {
    try {
      for (const record of await ctx.store.getMessagesByFolder(folder)) {
        const time = Date.parse(record.receivedAt);
        if (Number.isFinite(time) && time !== 0 && time < cutoff) expired.push(record._id);
      }
    } catch (failure) {
      warn('eviction folder scan failed:', folder, failure);
    }
  }
  try {
    await ctx.store.deleteMessages(expired);
  } catch (failure) {
    warn('eviction delete failed:', failure);
  }
  return expired.length;
}
