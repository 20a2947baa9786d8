// The selection as the phone's selection bar and the shortcuts act on it: the selected rows
// stand for their whole conversations.
import type { MailActions } from './mail-actions';
import type { WorkspaceView } from './workspace-state';

export function useSelectionActions(view: WorkspaceView, actions: MailActions) {
  function selectionMessageIds(): string[] {
    const rows = new Map(view.threadedMessages.map((row) => [row.latest._id, row]));
    return view.selectedMessages.flatMap((id) => rows.get(id)?.messages.map((message) => message._id) ?? [id]);
  }

  /**
   * Stars the rows' whole conversations, or unstars them: by default they are unstarred when
   * every row is starred already (a row is starred when any of its messages is). Search hits
   * are rows like any other. Refusals are put back and told by the star action itself.
   */
  async function star(rowIds: readonly string[], starred?: boolean): Promise<void> {
    const rows = new Map(view.threadedMessages.map((row) => [row.latest._id, row]));
    const chosen = rowIds.map((id) => rows.get(id));
    const on = starred ?? !chosen.every((row) => row?.hasStarred ?? false);
    const ids = rowIds.flatMap((id, index) => chosen[index]?.messages.map((message) => message._id) ?? [id]);
    if (ids.length > 0) await actions.setStarVariant(ids, on ? 'yellow-star' : null);
  }

  async function move(slug: string): Promise<void> {
    const ids = selectionMessageIds();
    view.clearSelection();
    await actions.moveMessagesTo(slug, ids);
  }

  // The label sheet labels whole conversations, as the list's label picker does.
  async function changeLabels(kind: 'apply' | 'remove', slugs: string[]): Promise<void> {
    const ids = selectionMessageIds();
    if (ids.length === 0) return;
    if (kind === 'apply') await actions.applyLabels(ids[0], slugs, ids);
    else await actions.removeLabels(ids[0], slugs, ids);
  }

  return { selectionMessageIds, star, move, changeLabels };
}
