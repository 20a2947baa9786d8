// The reader's actions on the open conversation: delete, restore, archive, spam and blocking the
// sender. The reader closes only when every message of it went.
import type { MailMessage } from '@/data/offline';
import { forEachMessage } from '../message-steps';
import { reportBatch } from './batch-report';
import type { ActionContext, Target } from './context';
import { MOVES } from './moves';

export function useReaderActions(context: ActionContext) {
  const { layout, services, t } = context;

  /**
   * Runs a step for each message of the open conversation. The messages the service took leave
   * the list; the reader closes only when all of them went, so a refused message stays in view.
   */
  async function onOpenThread(
    textKey: string,
    step: (target: Target) => Promise<unknown>,
    logText: string,
    refresh: boolean,
    success: () => void,
  ): Promise<void> {
    const view = layout();
    if (!services.mailboxId() || !view) return;
    const targets = context.targetsOf(view.viewingThreadMessages.map((message) => message._id));
    // Every message of it has a change on its way: a second press waits for that answer.
    if (targets.length === 0) return;
    const outcome = await forEachMessage(targets, step, { logText });
    const done = outcome.done.map((target) => target.id);
    if (done.length > 0) {
      context.removeFromCurrentList(done);
      if (outcome.failed.length === 0) layout()?.closeEmailView();
      if (refresh) services.refresh();
    }
    reportBatch(services, textKey, { done: done.length, total: targets.length, firstError: outcome.firstError }, success);
  }

  async function deleteOpenThread(): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()?.viewingThread) return;
    const permanent = context.isPermanentFolder();
    if (permanent && !(await context.confirmPermanentDelete(1))) return;
    await onOpenThread('delete', (target) => services.deleteMessage(mailboxId, target.id, target.source), 'Delete failed for', true, () =>
      services.toastSuccess(t(permanent ? 'mailActions.permanentlyDeleted' : 'mailActions.movedToTrash')),
    );
  }

  async function restoreOpenThread(): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()?.viewingThread) return;
    let toSent = 0;
    let toInbox = 0;
    const step = async (target: Target) => {
      const destination = context.restoreTarget(target.id);
      await services.moveMessage(mailboxId, target.id, destination, target.source);
      if (destination === 'Sent') toSent += 1;
      else toInbox += 1;
    };
    await onOpenThread('restore', step, 'Restore failed for', true, () =>
      services.toastSuccess(t(toSent > 0 && toInbox > 0 ? 'toasts.restored' : toSent > 0 ? 'toasts.restoredToSent' : 'toasts.restoredToInbox')),
    );
  }

  async function moveOpenThread(action: 'archive' | 'spam', logText: string): Promise<void> {
    const { to: destination, doneKey } = MOVES[action];
    const mailboxId = services.mailboxId();
    if (!destination || !mailboxId || !layout()?.viewingThread) return;
    await onOpenThread(action, (target) => services.moveMessage(mailboxId, target.id, destination, target.source), logText, false, () =>
      services.toastSuccess(t(doneKey)),
    );
  }

  const archiveOpenThread = () => moveOpenThread('archive', 'Archive failed for');
  const spamOpenThread = () => moveOpenThread('spam', 'Spam failed for');

  async function blockSenderFromReader(message: MailMessage): Promise<void> {
    if (!services.mailboxId()) return;
    await layout()?.blockSender(message);
  }

  return { deleteOpenThread, restoreOpenThread, archiveOpenThread, spamOpenThread, blockSenderFromReader };
}
