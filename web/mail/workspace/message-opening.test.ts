import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactive } from 'vue';
import type { MailMessage } from '@/data/offline';
import { message } from '@/data/offline/test-fixture';
import { buildFolderLists, toServiceFolder } from './folders';
import { createLayoutState } from './layout-state';
import { useMessageOpening } from './message-opening';
import { createRenameCarrier } from './message-renames';
import type { WorkspaceHandle } from './workspace-handle';

const at = (minute: number) => new Date(Date.UTC(2026, 2, 1, 9, minute)).toISOString();

type LoadBody = (id: string) => Promise<{ fromCache: undefined | { html: string; text: string; attachments: [] }; hydrate: Promise<unknown>; failure?: () => unknown }>;

function setup(list: MailMessage[], failing: string[] = [], openDraft?: (id: string) => Promise<void>, loadBody?: LoadBody) {
  const state = createLayoutState(
    () => 'mbx',
    {},
    { searchMessages: vi.fn(), setStarred: vi.fn(), createBlock: vi.fn(), toastSuccess: vi.fn(), toastError: vi.fn() },
    { selectFolder: vi.fn(), openEmail: vi.fn(), compose: vi.fn() },
  );
  state.updateFolders(buildFolderLists([toServiceFolder({ name: 'INBOX', unreadCount: 7, totalCount: 9 })]).folders);
  let stored = list;
  state.setMessages(stored);
  const view = reactive(state) as unknown as WorkspaceHandle;
  const setInboxUnread = vi.fn();
  const counts: number[] = [];
  const setReadStatus = vi.fn(async (_mbx: string, id: string, _read?: boolean, _folder?: string) => {
    counts.push(state.folders.value[0].unread);
    if (failing.includes(id)) throw new Error('refused');
    return { newFilename: `${id}:S` };
  });
  const opening = useMessageOpening(() => view, {
    mailboxId: () => 'mbx',
    accountEmail: () => 'me@example.com',
    sync: () => ({ loadBody: loadBody ?? vi.fn(async () => ({ fromCache: { html: '<p>x</p>', text: 'x', attachments: [] }, hydrate: Promise.resolve(undefined) })) }) as never,
    setReadStatus,
    setInboxUnread,
    storedList: () => stored,
    storeList: (next) => void (stored = next),
    openDraft,
    renames: createRenameCarrier({ folderLists: new Map([['inbox', stored]]), layout: () => view, loadingBodyIds: () => opening.loadingBodyIds, offline: () => undefined }),
  });
  return { state, opening, setReadStatus, setInboxUnread, counts, stored: () => stored };
}

beforeEach(() => vi.useFakeTimers({ now: new Date('2026-03-10T12:00:00Z') }));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('opening a conversation marks its unread messages read', () => {
  const thread = () => [
    message('a', 'inbox', at(1), { subject: 'Plan', threadId: 't1' }),
    message('b', 'inbox', at(2), { subject: 'Re: Plan', threadId: 't1' }),
    message('c', 'inbox', at(3), { subject: 'Re: Plan', threadId: 't1' }),
    message('d', 'inbox', at(4), { subject: 'Other', threadId: 't2' }),
  ];

  it.each([
    { failing: [], after: 4, renamed: ['a:S', 'b:S', 'c:S', 'd'] },
    { failing: ['b'], after: 5, renamed: ['a:S', 'b', 'c:S', 'd'] },
  ])('lowers the count by 3 before asking; $failing refused leaves it at $after', async ({ failing, after, renamed }) => {
    const { state, opening, counts, setInboxUnread, stored } = setup(thread(), failing);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await opening.openMessage('c');
    // The count had dropped by all three before the first request went out.
    expect(counts[0]).toBe(4);
    expect(state.folders.value[0].unread).toBe(after);
    expect(setInboxUnread).toHaveBeenLastCalledWith('me@example.com', after);
    expect(stored().map((entry) => entry._id)).toEqual(renamed);
    expect(state.messages.value.map((entry) => entry._id)).toEqual(renamed);
  });

  it('asks nothing for read messages and never marks drafts read', async () => {
    const { state, opening, setReadStatus } = setup([message('r', 'drafts', at(1), { isRead: false })]);
    state.activeFolder.value = 'drafts';
    await opening.openMessage('r');
    expect(setReadStatus).not.toHaveBeenCalled();
  });

  it('opens a draft in a compose window instead of the reader', async () => {
    const openDraft = vi.fn(async () => {});
    const { state, opening, setReadStatus } = setup([message('r', 'drafts', at(1), { isRead: false })], [], openDraft);
    state.activeFolder.value = 'drafts';
    await opening.openMessage('r');
    expect(openDraft).toHaveBeenCalledWith('r');
    expect(state.viewingThread.value).toBeNull();
    expect(setReadStatus).not.toHaveBeenCalled();
  });

  it('decides by the message\'s own folder: an inbox search hit opened while Drafts is shown opens in the reader', async () => {
    const openDraft = vi.fn(async () => {});
    const { state, opening } = setup([message('d1', 'drafts', at(1), { isDraft: true })], [], openDraft);
    state.activeFolder.value = 'drafts';
    state.searchQuery.value = 'plan';
    state.searchResults.value = [message('hit', 'inbox', at(2), { subject: 'Plan', isRead: true })];
    await opening.openMessage('hit');
    expect(openDraft).not.toHaveBeenCalled();
    expect(state.viewingThread.value).toBe('hit');
    state.searchQuery.value = '';
    await opening.openMessage('d1');
    expect(openDraft).toHaveBeenCalledWith('d1');
  });

  it('marks an unread search hit from another folder read there, under the name the service gives it', async () => {
    const { state, opening, setReadStatus } = setup(thread());
    state.searchQuery.value = 'budget';
    state.searchResults.value = [message('hit', 'archive', at(5), { subject: 'Budget', isRead: false })];
    await opening.openMessage('hit');
    expect(setReadStatus.mock.calls.map((call) => [call[1], call[3]])).toEqual([['hit', 'Archive']]);
    expect(state.viewingThread.value).toBe('hit:S');
    // The inbox's count is not the one that drops.
    expect(state.folders.value[0].unread).toBe(7);
  });

  it('marks read the service\'s thread as well as the conversation the reader shows', async () => {
    const list = [
      message('a', 'inbox', at(1), { subject: 'Plan', threadId: 't1' }),
      message('b', 'inbox', at(2), { subject: 'Re: Plan', threadId: 't2' }),
      // Another subject, so the reader shows it alone, but the service's thread of "a".
      message('c', 'inbox', at(3), { subject: 'Budget', threadId: 't1' }),
      message('d', 'inbox', at(4), { subject: 'Other' }),
    ];
    const { opening, setReadStatus } = setup(list);
    await opening.openMessage('c');
    expect(setReadStatus.mock.calls.map((call) => call[1])).toEqual(['a', 'c']);
    setReadStatus.mockClear();
    // "b" shows with "a" (read by now) in one conversation, though the service threads them apart.
    await opening.openMessage('b');
    expect(setReadStatus.mock.calls.map((call) => call[1])).toEqual(['b']);
    setReadStatus.mockClear();
    await opening.openMessage('d');
    expect(setReadStatus.mock.calls.map((call) => call[1])).toEqual(['d']);
  });

  it('puts a body that arrives after the read mark renamed the message on the new id', async () => {
    let answer: (body: { html: string; text: string; attachments: [] }) => void = () => {};
    const hydrate = new Promise((resolve) => (answer = resolve));
    const { state, opening } = setup([message('u', 'inbox', at(1))], [], undefined, async () => ({ fromCache: undefined, hydrate }));
    await opening.openMessage('u');
    expect(state.viewingThread.value).toBe('u:S');
    expect([...opening.loadingBodyIds.value]).toEqual(['u:S']);
    answer({ html: '<p>Body</p>', text: 'Body', attachments: [] });
    await vi.waitFor(() => expect(state.viewingThreadMessages.value[0]).toMatchObject({ _id: 'u:S', bodyText: 'Body' }));
    expect([...opening.loadingBodyIds.value]).toEqual([]);
  });

  it('holds a body the service refused as failed, with why, until Try again brings it', async () => {
    const refusal = new Error('Mailbox is locked for maintenance');
    const loadBody = vi.fn<LoadBody>(async () => ({ fromCache: undefined, hydrate: Promise.resolve(undefined), failure: () => refusal }));
    const { state, opening } = setup([message('u', 'inbox', at(1), { isRead: true })], [], undefined, loadBody);
    await opening.openMessage('u');
    await vi.waitFor(() => expect(opening.bodyFailures.value.get('u')).toEqual({ failure: refusal, folder: 'INBOX' }));
    expect(state.viewingThreadMessages.value[0].bodyText).toBeUndefined();

    loadBody.mockImplementation(async () => ({ fromCache: undefined, hydrate: Promise.resolve({ html: '', text: 'Body', attachments: [] }) }));
    await opening.retryBody({ _id: 'u' });
    expect(loadBody).toHaveBeenLastCalledWith('u', 'INBOX');
    expect(opening.bodyFailures.value.size).toBe(0);
    expect(state.viewingThreadMessages.value[0].bodyText).toBe('Body');
  });
});
