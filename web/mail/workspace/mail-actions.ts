// The mail page's actions on messages: what the list, the reader and the folder drops ask for.
// Each kind has its own home under actions/ (moves, read state, folder sweeps, snooze, labels,
// stars, the reader's); this module puts them together and routes the list's bulk and row
// actions to them. Each one calls the mail service, keeps the page's stored folder lists and the
// layout in step and tells the user what the service did.
import { ref, type Ref } from 'vue';
import type { BulkProgress } from '@/mail/list/message-list';
import { createActionContext, type ActionServices, type ActionStore, type LayoutAccess } from './actions/context';
import { useFolderSweeps } from './actions/folder-sweeps';
import { useLabelActions } from './actions/labels';
import { isBulkMove, useMoveActions } from './actions/moves';
import { useReadActions } from './actions/read-state';
import { useReaderActions } from './actions/reader';
import { useSnoozeAction } from './actions/snooze';
import { useStarActions } from './actions/stars';

export type { ActionServices, ActionStore } from './actions/context';

export function useMailActions(layout: LayoutAccess, store: ActionStore, services: ActionServices) {
  const bulkProgress: Ref<BulkProgress | null> = ref(null);
  const context = createActionContext(layout, store, services);
  const moves = useMoveActions(context, bulkProgress);
  const reading = useReadActions(context);
  const sweeps = useFolderSweeps(context, bulkProgress);
  const reader = useReaderActions(context);
  const { toggleStarFromReader, setStarVariant } = useStarActions(layout, store, services, context.showStored);

  /**
   * The list's bulk action on the selection. `messageIds` are every message of the selected
   * conversations (the list sends them); without them the selected row ids are used.
   */
  async function runBulkAction(action: string, messageIds?: readonly string[]): Promise<void> {
    const view = layout();
    if (!services.mailboxId() || !view) return;
    const ids = [...(messageIds && messageIds.length > 0 ? messageIds : view.selectedMessages)];
    if (ids.length === 0) return;
    if (isBulkMove(action)) await moves.runBulkMove(action, ids);
    else if (action === 'read' || action === 'unread') await reading.bulkRead(ids, action === 'read');
    else view.clearSelection();
  }

  /**
   * One row's action. A conversation row acts on all its messages (`messageIds`). The row goes
   * only for what the service confirmed; a refusal is told with its reason.
   */
  async function runQuickAction(action: string, id: string, messageIds?: readonly string[]): Promise<void> {
    if (!services.mailboxId() || !layout()) return;
    const targets = context.targetsOf(messageIds && messageIds.length > 0 ? messageIds : [id]);
    if (targets.length === 0) return;
    const logText = `Quick action ${action} failed:`;
    if (action === 'read' || action === 'unread') await reading.quickRead(targets, action === 'read', logText);
    else if (action === 'delete') await moves.quickDelete(targets, logText);
    else if (action === 'restore') await moves.quickRestore(targets, logText);
    else await moves.quickMove(action, targets, logText);
  }

  return {
    bulkProgress,
    runBulkAction,
    runQuickAction,
    emptyFolder: sweeps.emptyFolder,
    selectAllInFolder: sweeps.selectAllInFolder,
    moveMessagesTo: moves.moveMessagesTo,
    ...useSnoozeAction(context),
    ...useLabelActions(context),
    ...reader,
    toggleStarFromReader,
    setStarVariant,
    markOpenThread: reading.markOpenThread,
    markMessageUnread: reading.markMessageUnread,
    restoreTarget: context.restoreTarget,
    makeUndoMove: moves.makeUndoMove,
  };
}

export type MailActions = ReturnType<typeof useMailActions>;
