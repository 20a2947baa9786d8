// Read and unread: for the selection, for one row, and from the reader. Rows and counts change
// only for what the service confirmed; the reader's own flip is put back where it was refused.
import type { MailMessage } from '@/data/offline';
import { forEachMessage } from '../message-steps';
import { reportBatch, type BatchCounts } from './batch-report';
import type { ActionContext, Target } from './context';

export function useReadActions(context: ActionContext) {
  const { layout, services, t } = context;

  /**
   * Marks messages read or unread one at a time; answers what the service confirmed. Where the
   * reader flipped its copies before asking, a refused message is flipped back.
   */
  async function setRead(targets: readonly Target[], read: boolean, logText: string, alreadyFlipped = false): Promise<BatchCounts> {
    const mailboxId = services.mailboxId();
    const folder = context.activeFolder();
    let delta = 0;
    const { done, failed, firstError } = await forEachMessage(
      targets,
      async ({ id, source }) => {
        const reply = await services.setReadStatus(mailboxId, id, read, source);
        const stored = context.storedActive().find((message) => message._id === id);
        // Only the active folder's own messages count towards its unread number.
        if (stored && (alreadyFlipped || stored.isRead !== read)) delta += read ? -1 : 1;
        if (stored) stored.isRead = read;
        layout()?.updateMessage(id, { isRead: read });
        if (reply?.newFilename) services.renames.carry(id, reply.newFilename, { isRead: read });
      },
      { logText },
    );
    if (alreadyFlipped) for (const { id } of failed) layout()?.updateMessage(id, { isRead: !read });
    context.showStored();
    if (delta !== 0) {
      const count = layout()?.adjustFolderUnread(folder, delta) ?? 0;
      if (folder === 'inbox' && services.accountEmail()) services.setInboxUnread(services.accountEmail(), count);
    }
    return { done: done.length, total: targets.length, firstError };
  }

  /** The selection's read or unread, told with the count of messages. */
  async function bulkRead(ids: readonly string[], read: boolean): Promise<void> {
    const targets = context.targetsOf(ids);
    const counts = await setRead(targets, read, 'Bulk read/unread failed for');
    layout()?.clearSelection();
    if (targets.length === 0) return;
    const action = read ? 'read' : 'unread';
    reportBatch(services, action, counts, () => services.toastSuccess(t(read ? 'toasts.markedRead' : 'toasts.markedUnread'), context.emailCount(targets.length)));
  }

  /** One row's read or unread: the row is its own feedback, only a refusal is told. */
  async function quickRead(targets: readonly Target[], read: boolean, logText: string): Promise<void> {
    if (targets.length === 0) return;
    reportBatch(services, read ? 'read' : 'unread', await setRead(targets, read, logText), () => {});
  }

  /** The reader's own read toggle: the open conversation's messages, as the bulk read does. */
  async function markOpenThread(read: boolean): Promise<void> {
    const view = layout();
    if (!services.mailboxId() || !view?.viewingThread) return;
    // The reader flips its messages before it asks, and only when all of them were the other way.
    const counts = await setRead(context.targetsOf(view.viewingThreadMessages.map((message) => message._id)), read, 'Mark read failed:', true);
    reportBatch(services, read ? 'read' : 'unread', counts, () => {});
  }

  /** One message of the open conversation marked unread from the reader's menu. */
  async function markMessageUnread(message: Pick<MailMessage, '_id'>): Promise<void> {
    if (!services.mailboxId()) return;
    reportBatch(services, 'unread', await setRead(context.targetsOf([message._id]), false, 'Mark unread failed:'), () => {});
  }

  return { bulkRead, quickRead, markOpenThread, markMessageUnread };
}
