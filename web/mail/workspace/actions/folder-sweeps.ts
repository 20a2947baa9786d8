// Actions on a whole folder, as far as its first page of the largest size reaches: emptying
// Trash or Spam, and selecting every message of the folder.
import type { Ref } from 'vue';
import type { BulkProgress } from '@/mail/list/message-list';
import { failureText } from '@/ui/toast/failure-text';
import { forEachMessage } from '../message-steps';
import type { ActionContext } from './context';

/** The most messages one "select all" or one emptying reaches: the first page of that size. */
export const folderSweepSize = 1000;

/** The ids of a folder page's records, by the first of the given fields each one has. */
function idsOf(messages: unknown, fields: readonly string[]): string[] {
  return (Array.isArray(messages) ? (messages as Record<string, unknown>[]) : [])
    .map((record) => fields.map((field) => record[field]).find((value) => typeof value === 'string' && value) as string | undefined)
    .filter((id): id is string => Boolean(id));
}

export function useFolderSweeps(context: ActionContext, bulkProgress: Ref<BulkProgress | null>) {
  const { layout, store, services, t } = context;

  async function emptyFolder(slug: string): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()) return;
    const spam = slug === 'spam';
    const confirmed = await services.confirm({
      type: 'danger',
      title: t(spam ? 'confirm.emptySpamTitle' : 'confirm.emptyTrashTitle'),
      message: t(spam ? 'confirm.emptySpamBody' : 'confirm.emptyTrashBody'),
      confirmText: t(spam ? 'confirm.emptySpamConfirm' : 'confirm.emptyTrashConfirm'),
      cancelText: t('common.cancel'),
    });
    if (!confirmed) return;
    const serviceFolder = slug === 'trash' ? 'Trash' : spam ? 'Junk' : slug;
    const display = context.folderName(spam ? 'spam' : slug);
    try {
      const reply = await services.getMessages(mailboxId, { folder: serviceFolder, page: 1, perPage: folderSweepSize });
      const ids = idsOf(reply.messages, ['_id', 'id', 'filename']);
      if (ids.length === 0) {
        services.toastSuccess(t('mailActions.emptied', { folder: display }), context.emailCount(0));
        return;
      }
      context.removeFromCurrentList(ids);
      layout()?.clearSelection();
      store.markRemoved(ids);
      bulkProgress.value = { action: 'empty', current: 0, total: ids.length };
      const outcome = await forEachMessage(ids, (id) => services.deleteMessage(mailboxId, id, serviceFolder), {
        logText: 'Empty folder: delete failed for',
        onFailure: (id) => store.forgetRemoved(id),
        onProgress: (handled) => void (bulkProgress.value = { action: 'empty', current: handled, total: ids.length }),
      });
      const deleted = outcome.done.length;
      const firstError = outcome.firstError;
      store.folderLists.delete(store.keyOf(slug));
      await context.reloadActive();
      // Only what the service really deleted is reported as deleted.
      const failed = ids.length - deleted;
      if (failed === 0) services.toastSuccess(t('mailActions.emptied', { folder: display }), context.counted(deleted, 'mailActions.permanentlyDeletedOne', 'mailActions.permanentlyDeletedMany'));
      else if (deleted > 0) services.toastError(t('toasts.emptyPartial', { folder: display, done: deleted, total: ids.length }), t('toasts.emptyFailedCount', { failed }));
      else services.toastError(t('toasts.emptyFailed', { folder: display }), failureText(firstError, t('toasts.emptyFailedCount', { failed })));
    } catch (failure) {
      console.error('Empty folder failed:', failure);
      services.toastError(t('toasts.emptyFailed', { folder: display }), failureText(failure));
    } finally {
      bulkProgress.value = null;
    }
  }

  async function selectAllInFolder(): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()) return;
    try {
      const reply = await services.getMessages(mailboxId, { folder: context.activeService(), page: 1, perPage: folderSweepSize });
      const ids = idsOf(reply.messages, ['filename', 'id']);
      if (ids.length > 0) layout()?.setSelection(ids);
    } catch (failure) {
      console.error('Failed to select all in folder:', failure);
      services.toastError(t('mailActions.selectAllFailed'), t('common.tryAgain'));
    }
  }

  return { emptyFolder, selectAllInFolder };
}
