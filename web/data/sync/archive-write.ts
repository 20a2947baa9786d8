// Mirrors a body that arrived from the service into the account's local archive, when it is on.
import { mailApi } from '@/api';
import { useWebmailAccounts } from '@/data/accounts';
import { openMailArchive, type ArchiveBody } from './archive-hook';
import { warn, type SyncContext } from './context';

export async function archiveWriteThrough(ctx: SyncContext, id: string, body: ArchiveBody): Promise<void> {
  try {
    const settings = ctx.offlineSettings()?.archive;
    if (!settings?.enabled || !settings.folderPath) return;
    const account = useWebmailAccounts().allAccounts.value.find((entry) => entry.mailboxId === ctx.mailboxId);
    if (!account?.email) return;
    const archive = openMailArchive(ctx.mailboxId, account.email);
    if (!archive?.available || (await archive.hasMessage(id))) return;
    const record = await ctx.store.getMessage(id);
    if (!record) return;
    const raw = await mailApi.getRawMessage(ctx.mailboxId, id);
    await archive.saveMessage(record, body, raw);
  } catch (failure) {
    warn('archive write failed:', failure);
  }
}
