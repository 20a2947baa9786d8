import { describe, expect, it, vi } from 'vitest';
import { message } from '@/data/offline/test-fixture';
import type { MailThread } from './grouping';
import type { MailActions } from './mail-actions';
import { useSelectionActions } from './page-selection';
import type { WorkspaceView } from './workspace-state';

/** A conversation row: its messages oldest first, each starred or not. */
function row(id: string, starred: boolean[]): MailThread {
  const messages = starred.map((isStarred, index) => message(`${id}-${index}`, 'inbox', `2026-03-0${index + 1}T09:00:00Z`, { isStarred }));
  const latest = messages[messages.length - 1];
  return { threadId: id, messages, latest, count: messages.length, hasUnread: false, hasStarred: starred.some(Boolean), hasAttachments: false, hasDraft: false, participants: [] } as MailThread;
}

describe('starring the selection', () => {
  it.each([
    { name: 'a conversation whose older message is starred is unstarred whole', rows: [[true, false]], starred: undefined, variant: null },
    { name: 'an unstarred conversation is starred whole', rows: [[false, false]], starred: undefined, variant: 'yellow-star' },
    { name: 'a mixed selection is starred', rows: [[true], [false, false]], starred: undefined, variant: 'yellow-star' },
    { name: 'the bar\'s own choice is kept', rows: [[false, true]], starred: true, variant: 'yellow-star' },
  ])('$name', async ({ rows: shapes, starred, variant }) => {
    const rows = shapes.map((shape, index) => row(`r${index}`, shape));
    const setStarVariant = vi.fn(async () => {});
    const view = { threadedMessages: rows } as unknown as WorkspaceView;
    const selection = useSelectionActions(view, { setStarVariant } as unknown as MailActions);
    await selection.star(rows.map((entry) => entry.latest._id), starred);
    expect(setStarVariant).toHaveBeenCalledWith(rows.flatMap((entry) => entry.messages.map((item) => item._id)), variant);
  });
});
