// The selection as the phone's selection bar and the shortcuts act on it: the selected rows
// stand for their whole conversations.
import type { MailActions } from './mail-actions';
import type { WorkspaceView } from './workspace-state';

export function useSelectionActions(view: WorkspaceView, actions: MailActions) {
  function selectionMessageIds(): string[] {
    const rows = new Map(view.threadedMessages.map((row) => [row.latest._id, row]));
    return view.selectedMessages.flatMap((id) => rows.get(id)?.messages.map((message) => message._id) ?? [id]);
  }

  function star(ids: string[]): void {
    for (const id of ids) void view.toggleStar(id);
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
