// Mirrors a body that arrived from the service into the account's local archive, when it is on.
// The archive does not lean on the offline copy: without a cached record the service's reply
// describes the message, so the archive keeps working with offline reading switched off.
import { mailApi } from '@/api';
import { useWebmailAccounts } from '@/data/accounts';
import { folderSlugOf, normalizeApiMessage, type MailMessage } from '@/data/offline';
import { openMailArchive, type ArchiveBody } from './archive-hook';
import { warn, type SyncContext } from './context';
import type { ApiRecord } from './types';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

async function recordOf(ctx: SyncContext, id: string, reply: ApiRecord | undefined): Promise<MailMessage | undefined> {
  const cached = await ctx.store.getMessage(id).catch(() => undefined);
  if (cached) return cached;
  if (!reply) return undefined;
  return normalizeApiMessage(reply, folderSlugOf(text(reply.folder)) || 'inbox', ctx.mailboxId);
}

/** `reply` is the service's record of the message as it answered with the body. */
export async function archiveWriteThrough(ctx: SyncContext, id: string, body: ArchiveBody, reply?: ApiRecord): Promise<void> {
  try {
    const settings = ctx.offlineSettings()?.archive;
    if (!settings?.enabled || !settings.folderPath) return;
    const account = useWebmailAccounts().allAccounts.value.find((entry) => entry.mailboxId === ctx.mailboxId);
    if (!account?.email) return;
    const archive = openMailArchive(ctx.mailboxId, account.email);
    // Opening a message marks it read, which renames it: the reply names it as it is now, and a
    // service that does not resolve old names answers only to that.
    const current = text(reply?.filename) || id;
    if (!archive?.available || (await archive.hasMessage(current))) return;
    const record = await recordOf(ctx, id, reply);
    if (!record) return;
    const raw = await mailApi.getRawMessage(ctx.mailboxId, current);
    await archive.saveMessage({ ...record, _id: current }, body, raw);
  } catch (failure) {
    warn('archive write failed:', failure);
  }
}
