// Actions that take messages out of the folder: delete, archive, spam, back to the inbox and
// restore, for the selection, for one row, and for drops on a folder; with the undo they offer.
import type { Ref } from 'vue';
import type { BulkProgress } from '@/mail/list/message-list';
import type { ToastAction } from '@/ui/toast';
import { answeredNothing, reportFailure } from '@/ui/toast/no-answer';
import { serverFolderNames } from '../folders';
import { forEachMessage } from '../message-steps';
import { reportBatch, type BatchCounts } from './batch-report';
import type { ActionContext, Target } from './context';

export type MoveAction = 'delete' | 'archive' | 'spam' | 'not-spam' | 'restore' | 'unarchive';

interface MoveKind {
  /** The service folder the messages go to; none for a delete, and a restore decides per message. */
  to: string | null;
  /** Names the action in the bulk progress and the console. */
  verb: string;
  doneKey: string;
  /** The action's part of the catalogue keys for partial and failed runs; only bulk actions have one. */
  bulkTextKey?: string;
  /** The folder counts change elsewhere too: the mailbox is refreshed after. */
  refresh: boolean;
}

/** Every action that takes messages out of the folder: where they go and how it is told. */
export const MOVES: Record<MoveAction, MoveKind> = {
  delete: { to: null, verb: 'delete', doneKey: 'toasts.deleted', bulkTextKey: 'delete', refresh: false },
  archive: { to: 'Archive', verb: 'archive', doneKey: 'toasts.archived', bulkTextKey: 'archive', refresh: false },
  spam: { to: 'Junk', verb: 'mark as spam', doneKey: 'toasts.markedSpam', bulkTextKey: 'spam', refresh: true },
  'not-spam': { to: 'INBOX', verb: 'move', doneKey: 'toasts.movedToInbox', bulkTextKey: 'notSpam', refresh: true },
  restore: { to: null, verb: 'restore', doneKey: 'toasts.restored', bulkTextKey: 'restore', refresh: true },
  // A row's own action in the archive.
  unarchive: { to: 'INBOX', verb: 'move', doneKey: 'toasts.movedToInbox', refresh: true },
};

export function moveKindOf(action: string): MoveKind | undefined {
  return Object.hasOwn(MOVES, action) ? MOVES[action as MoveAction] : undefined;
}

/** An action of the selection that the bulk move runs (every move but a row's own unarchive). */
export function isBulkMove(action: string): action is MoveAction {
  return Boolean(moveKindOf(action)?.bulkTextKey);
}

export function useMoveActions(context: ActionContext, bulkProgress: Ref<BulkProgress | null>) {
  const { layout, store, services, t } = context;

  /**
   * Moves messages back where they came from; offered as the "Undo" of a quick action. A restore
   * that went to two folders comes back as two groups, one after the other; the first failure
   * in either stops the whole undo.
   */
  function makeUndoMove(ids: readonly string[], cameFrom: string, movedTo: string): () => Promise<void> {
    return makeUndoMoves([{ ids, movedTo }], cameFrom);
  }

  function makeUndoMoves(groups: readonly { ids: readonly string[]; movedTo: string }[], cameFrom: string): () => Promise<void> {
    return async () => {
      const mailboxId = services.mailboxId();
      if (!mailboxId) return;
      for (const { ids, movedTo } of groups) {
        const { firstError, failed } = await forEachMessage(
          ids,
          (id) => {
            store.forgetRemoved(id);
            return services.moveMessage(mailboxId, id, cameFrom, movedTo);
          },
          { logText: 'Undo failed for', stopAtFirstFailure: true },
        );
        if (failed.length > 0) {
          reportFailure(services, t('mailActions.undoFailed'), firstError);
          return;
        }
      }
      store.folderLists.delete(store.keyOf(context.activeFolder()));
      await context.reloadActive();
      services.refresh();
    };
  }

  function undoAction(ids: readonly string[], cameFrom: string, movedTo: string): ToastAction {
    return { label: t('mailActions.undo'), onClick: makeUndoMove(ids, cameFrom, movedTo) };
  }

  async function moveEach(targets: readonly Target[], destination: (id: string) => string, logText: string): Promise<{ moved: string[]; counts: BatchCounts }> {
    const mailboxId = services.mailboxId();
    const { done, firstError } = await forEachMessage(targets, ({ id, source }) => services.moveMessage(mailboxId, id, destination(id), source), { logText });
    return { moved: done.map((target) => target.id), counts: { done: done.length, total: targets.length, firstError } };
  }

  /** The selection's move: the rows go at once and come back for what the service refused. */
  async function runBulkMove(action: MoveAction, ids: readonly string[]): Promise<void> {
    const mailboxId = services.mailboxId();
    const kind = MOVES[action];
    const targets = context.targetsOf(ids);
    const n = targets.length;
    if (n === 0) return;
    if (action === 'delete' && context.isPermanentFolder() && !(await context.confirmPermanentDelete(n))) return;
    // Decided before the rows go, while the trash list still holds them.
    const restoreTo = new Map(action === 'restore' ? targets.map(({ id }) => [id, context.restoreTarget(id)]) : []);
    context.removeFromCurrentList(targets.map((target) => target.id));
    layout()?.clearSelection();
    store.markRemoved(targets.map((target) => target.id));
    bulkProgress.value = { action: kind.verb, current: 0, total: n };
    const textKey = kind.bulkTextKey ?? action;
    try {
      const outcome = await forEachMessage(
        targets,
        ({ id, source }) =>
          action === 'delete'
            ? services.deleteMessage(mailboxId, id, source)
            : services.moveMessage(mailboxId, id, kind.to ?? restoreTo.get(id) ?? 'INBOX', source),
        {
          logText: `Bulk ${kind.verb} failed for`,
          onFailure: ({ id }) => store.forgetRemoved(id),
          onProgress: (handled) => void (bulkProgress.value = { action: kind.verb, current: handled, total: n }),
        },
      );
      await context.reloadActive();
      reportBatch(services, textKey, { done: outcome.done.length, total: n, firstError: outcome.firstError }, () =>
        services.toastSuccess(t(kind.doneKey), context.emailCount(n)),
      );
      if (kind.refresh) services.refresh();
    } finally {
      bulkProgress.value = null;
    }
  }

  /** One row's delete; outside Trash and Spam it offers an undo. */
  async function quickDelete(targets: readonly Target[], logText: string): Promise<void> {
    const mailboxId = services.mailboxId();
    const source = context.activeService();
    const permanent = context.isPermanentFolder();
    if (permanent && !(await context.confirmPermanentDelete(targets.length))) return;
    const outcome = await forEachMessage(targets, ({ id, source }) => services.deleteMessage(mailboxId, id, source), { logText });
    const deleted = outcome.done.map((target) => target.id);
    if (deleted.length > 0) context.removeFromCurrentList(deleted);
    const undo = permanent ? null : undoAction(deleted, source, 'Trash');
    reportBatch(services, 'delete', { done: deleted.length, total: targets.length, firstError: outcome.firstError }, () => {
      const title = t('toasts.deleted');
      if (undo) services.toastSuccessWithAction(title, undo);
      else services.toastSuccess(title);
    });
  }

  /** One row's move to a fixed folder (archive, spam, back to the inbox), with its undo; any other action does nothing. */
  async function quickMove(action: string, targets: readonly Target[], logText: string): Promise<void> {
    const kind = moveKindOf(action);
    const destination = kind?.to;
    if (!kind || !destination) return;
    const source = context.activeService();
    const { moved, counts } = await moveEach(targets, () => destination, logText);
    if (moved.length > 0) {
      context.removeFromCurrentList(moved);
      if (kind.refresh) services.refresh();
    }
    reportBatch(services, kind.bulkTextKey ?? 'notSpam', counts, () => services.toastSuccessWithAction(t(kind.doneKey), undoAction(moved, source, destination)));
  }

  /** One row's restore out of Trash: each message to the inbox or to Sent, with one undo for both. */
  async function quickRestore(targets: readonly Target[], logText: string): Promise<void> {
    const source = context.activeService();
    const destinations = new Map(targets.map((target) => [target.id, context.restoreTarget(target.id)]));
    const { moved, counts } = await moveEach(targets, (target) => destinations.get(target) ?? 'INBOX', logText);
    if (moved.length > 0) {
      context.removeFromCurrentList(moved);
      services.refresh();
    }
    reportBatch(services, 'restore', counts, () => {
      const toSent = moved.filter((entry) => destinations.get(entry) === 'Sent');
      const toInbox = moved.filter((entry) => destinations.get(entry) !== 'Sent');
      const key = toSent.length > 0 && toInbox.length > 0 ? 'toasts.restored' : toSent.length > 0 ? 'toasts.restoredToSent' : 'toasts.restoredToInbox';
      const groups = [
        { ids: toSent, movedTo: 'Sent' },
        { ids: toInbox, movedTo: 'INBOX' },
      ].filter((group) => group.ids.length > 0);
      services.toastSuccessWithAction(t(key), { label: t('mailActions.undo'), onClick: makeUndoMoves(groups, source) });
    });
  }

  /** Drops on a sidebar folder and the move sheet. Custom folders go by their service name. */
  async function moveMessagesTo(targetSlug: string, ids: readonly string[]): Promise<void> {
    const mailboxId = services.mailboxId();
    const view = layout();
    if (!mailboxId || !view || ids.length === 0 || targetSlug === context.activeFolder()) return;
    const custom = context.customFolders().find((folder) => folder.slug === targetSlug);
    const destination = serverFolderNames[targetSlug] ?? custom?.name;
    if (!destination) return;
    const targets = context.targetsOf(ids);
    const n = targets.length;
    if (n === 0) return;
    const { moved, counts } = await moveEach(targets, () => destination, 'Drop-move failed for');
    if (moved.length > 0) context.removeFromCurrentList(moved);
    const label = serverFolderNames[targetSlug] ? context.folderName(targetSlug) : custom?.name ?? targetSlug;
    if (moved.length === n) services.toastSuccess(t('mailActions.movedTo', { folder: label }), context.counted(n, 'mailActions.conversationsOne', 'mailActions.conversationsMany'));
    else if (answeredNothing(counts.firstError)) reportFailure(services, '', counts.firstError);
    else if (moved.length > 0) services.toastError(t('mailActions.movedPartial', { done: moved.length, total: n }), t('mailActions.moveRest', { count: n - moved.length }));
    else reportFailure(services, t('mailActions.moveFailed'), counts.firstError);
    services.refresh();
  }

  return { makeUndoMove, runBulkMove, quickDelete, quickMove, quickRestore, moveMessagesTo };
}
