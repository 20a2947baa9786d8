import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LocationQuery } from 'vue-router';
import { message } from '@/data/offline/test-fixture';
import { buildFolderLists, serviceFolderName, toServiceFolder } from './folders';
import { createLayoutState, type LayoutServices } from './layout-state';
import { searchHitToMessage } from './search-hit';

function setup(query: LocationQuery = {}, overrides: Partial<LayoutServices> = {}) {
  const services = {
    searchMessages: vi.fn(async () => ({ messages: [] as Record<string, unknown>[] })),
    setStarred: vi.fn(async () => ({})),
    createBlock: vi.fn(async () => ({})),
    toastSuccess: vi.fn(),
    toastError: vi.fn(),
    ...overrides,
  };
  const events = { selectFolder: vi.fn(), openEmail: vi.fn(), compose: vi.fn() };
  const state = createLayoutState(() => 'mbx', query, services, events);
  return { state, services, events };
}

beforeEach(() => vi.useFakeTimers({ now: new Date('2026-03-10T12:00:00Z') }));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('start from the address', () => {
  it.each([
    [{ folder: 'snoozed' }, 'inbox', ''],
    [{ folder: 'starred' }, 'starred', ''],
    [{ folder: ['spam', 'sent'], tool: 'calendar' }, 'spam', 'calendar'],
    [{ tool: 'nonsense' }, 'inbox', ''],
  ])('%j opens %s with tool %j', (query, folder, tool) => {
    const { state } = setup(query as LocationQuery);
    expect([state.activeFolder.value, state.activeTool.value]).toEqual([folder, tool]);
  });

  it('opens the message named in msg once a list holding it is set, and only once', () => {
    const { state, events } = setup({ msg: 'm2' });
    state.setMessages([message('m1', 'inbox', '2026-03-01T00:00:00Z')]);
    expect(events.openEmail).not.toHaveBeenCalled();
    state.setMessages([message('m2', 'inbox', '2026-03-02T00:00:00Z')], { append: true });
    state.setMessages([message('m2', 'inbox', '2026-03-02T00:00:00Z')]);
    expect(events.openEmail.mock.calls).toEqual([['m2']]);
  });
});

describe('folder counts', () => {
  const reply = [
    { name: 'INBOX', unreadCount: 3, totalCount: 10 },
    { name: 'Junk', unread: 2, total: 5 },
    { name: 'Trash', path: '.Trash', total: 1 },
    { name: 'My Projects', path: 'My Projects', totalCount: 4 },
    { name: 'Receipts 2025!', path: '.Receipts 2025!', totalCount: 2 },
  ].map(toServiceFolder);

  it('maps service folders to the seven entries with Scheduled fourth, and the rest to custom folders', () => {
    const { folders, customFolders } = buildFolderLists(reply);
    expect(folders.map((folder) => [folder.slug, folder.count, folder.unread])).toEqual([
      ['inbox', 10, 3], ['sent', 0, 0], ['drafts', 0, 0], ['scheduled', 0, 0], ['spam', 5, 2], ['trash', 1, 0], ['archive', 0, 0],
    ]);
    expect(customFolders).toEqual([
      { name: 'My Projects', slug: 'my-projects', count: 4 },
      { name: 'Receipts 2025!', slug: 'receipts-2025', count: 2 },
    ]);
    // Custom folders are addressed by their service name, never their slug.
    expect(serviceFolderName('my-projects', customFolders)).toBe('My Projects');
    expect(serviceFolderName('spam', customFolders)).toBe('Junk');
  });

  it('reads spam from a folder whose path is .Junk', () => {
    const { folders } = buildFolderLists([toServiceFolder({ name: 'Bulk', path: '.Junk', totalCount: 7, unreadCount: 1 })]);
    expect(folders.find((folder) => folder.slug === 'spam')).toMatchObject({ count: 7, unread: 1 });
  });

  it('keeps a local unread change over a refresh that has not caught up, for 8 s', () => {
    const { state } = setup();
    state.updateFolders(buildFolderLists(reply).folders);
    expect(state.adjustFolderUnread('inbox', -1)).toBe(2);
    state.updateFolders(buildFolderLists(reply).folders);
    expect(state.folders.value[0].unread).toBe(2);
    vi.advanceTimersByTime(8000);
    state.updateFolders(buildFolderLists(reply).folders);
    expect(state.folders.value[0].unread).toBe(3);
  });

  it('does not lower a count twice when the service already reflects the change', () => {
    const { state } = setup();
    state.updateFolders(buildFolderLists(reply).folders);
    state.adjustFolderUnread('inbox', -1);
    const caughtUp = buildFolderLists([{ ...reply[0], unread: 2 }]).folders;
    state.updateFolders(caughtUp);
    expect(state.folders.value[0].unread).toBe(2);
    // The change is spent: a later refresh shows the service's count as it is.
    state.updateFolders(buildFolderLists([{ ...reply[0], unread: 3 }]).folders);
    expect(state.folders.value[0].unread).toBe(3);
  });

  it('answers 0 for a slug outside the list and never goes below 0', () => {
    const { state } = setup();
    expect(state.adjustFolderUnread('my-projects', -1)).toBe(0);
    expect(state.adjustFolderUnread('inbox', -5)).toBe(0);
  });
});

describe('server search', () => {
  it('waits 250 ms after the last keystroke and drops a reply that a newer search overtook', async () => {
    const replies: ((value: { messages: Record<string, unknown>[] }) => void)[] = [];
    const searchMessages = vi.fn(() => new Promise<{ messages: Record<string, unknown>[] }>((resolve) => replies.push(resolve)));
    const { state } = setup({}, { searchMessages });
    state.setSearchQuery('bud');
    vi.advanceTimersByTime(200);
    state.setSearchQuery(' budget ');
    vi.advanceTimersByTime(250);
    expect(searchMessages.mock.calls).toEqual([['mbx', { q: 'budget', folder: 'anywhere', limit: 100 }]]);
    state.setSearchQuery('lunch');
    vi.advanceTimersByTime(250);
    replies[1]({ messages: [{ filename: 'new', subject: 'Lunch', folder: 'INBOX' }] });
    replies[0]({ messages: [{ filename: 'old', subject: 'Budget' }] });
    await vi.runAllTimersAsync();
    expect(state.filteredMessages.value.map((m) => m._id)).toEqual(['new']);
  });

  it('empties the results with a toast when the search fails, and at once for a blank query', async () => {
    const { state, services } = setup({}, { searchMessages: vi.fn(async () => { throw new Error('Service down'); }) });
    state.searchResults.value = [message('x', 'inbox', '2026-03-01T00:00:00Z')];
    state.setSearchQuery('x');
    await vi.advanceTimersByTimeAsync(250);
    expect(services.toastError).toHaveBeenCalledWith('Search failed', 'Service down');
    state.searchResults.value = [message('x', 'inbox', '2026-03-01T00:00:00Z')];
    state.setSearchQuery('  ');
    expect(state.searchResults.value).toEqual([]);
  });

  it('keeps a failed search as failed, not as no results, until a search works', async () => {
    const refusal = new Error('Service down');
    const searchMessages = vi.fn(async () => { throw refusal; });
    const { state } = setup({}, { searchMessages });
    state.setSearchQuery('budget');
    await vi.advanceTimersByTimeAsync(250);
    expect(state.searchFailure.value).toEqual({ failure: refusal });

    searchMessages.mockImplementation(async () => ({ messages: [{ filename: 'b1', subject: 'Budget' }] }) as never);
    await state.retrySearch();
    expect(searchMessages).toHaveBeenLastCalledWith('mbx', { q: 'budget', folder: 'anywhere', limit: 100 });
    expect(state.searchFailure.value).toBeNull();
    expect(state.filteredMessages.value.map((m) => m._id)).toEqual(['b1']);

    // A new search starts clear of the last one's failure, and so does leaving the search.
    searchMessages.mockImplementation(async () => { throw refusal; });
    state.setSearchQuery('lunch');
    await vi.advanceTimersByTimeAsync(250);
    expect(state.searchFailure.value).not.toBeNull();
    state.setSearchQuery('');
    expect(state.searchFailure.value).toBeNull();
  });

  it.each([
    ['INBOX', 'inbox', false],
    ['Junk', 'junk', true],
    ['My Projects', 'my-projects', false],
    [undefined, 'inbox', false],
  ])('maps a hit in %s to the folder %s', (folder, slug, spam) => {
    const hit = searchHitToMessage({ filename: 'f', folder, subject: '  ', flags: { seen: true }, date: 1_700_000_000 }, 'mbx');
    expect(hit).toMatchObject({ _id: 'f', folder: slug, isSpam: spam, subject: '(No Subject)', isRead: true, isStarred: false });
    expect(hit.receivedAt).toBe('2023-11-14T22:13:20.000Z');
  });
});

describe('open and close a conversation', () => {
  it('closing a search result from Junk selects spam and clears the search', async () => {
    const searchMessages = vi.fn(async () => ({ messages: [{ filename: 'j1', folder: 'Junk', subject: 'Win' }] }));
    const { state, events } = setup({}, { searchMessages });
    state.setSearchQuery('win');
    await vi.advanceTimersByTimeAsync(250);
    state.openEmail('j1');
    expect(state.viewingThread.value).toBe('j1');
    state.closeEmailView();
    expect([state.activeFolder.value, state.searchQuery.value, state.viewingThread.value]).toEqual(['spam', '', null]);
    expect(events.selectFolder).toHaveBeenCalledWith('spam');
  });

  it('opens the whole conversation oldest first, marks it read, and stays in the folder on close', () => {
    const { state, events } = setup();
    const subject = { subject: 'Budget' };
    state.setMessages([
      message('a', 'inbox', '2026-03-01T00:00:00Z', subject),
      message('b', 'inbox', '2026-03-03T00:00:00Z', { subject: 'Re: Budget' }),
      message('c', 'inbox', '2026-03-02T00:00:00Z'),
    ]);
    state.openEmail('b');
    expect(state.viewingThreadMessages.value.map((m) => [m._id, m.isRead])).toEqual([['a', true], ['b', true]]);
    expect(state.viewingThreadSubject.value).toBe('Budget');
    state.closeEmailView();
    expect(events.selectFolder).not.toHaveBeenCalled();
    state.openEmail('nowhere');
    expect(state.viewingThread.value).toBeNull();
  });
});

describe('view actions', () => {
  it('reverts a star whose save failed and says so', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { state, services } = setup({}, { setStarred: vi.fn(async () => { throw new Error(''); }) });
    state.setMessages([message('a', 'inbox', '2026-03-01T00:00:00Z')]);
    await state.toggleStar('a');
    expect(state.messages.value[0].isStarred).toBe(false);
    expect(services.toastError).toHaveBeenCalledWith("Couldn't update star", 'Please try again');
  });

  it('filters by a label through the search and forgets the label when the search moves on', () => {
    const { state } = setup({ tool: 'calendar' });
    state.handleSelectLabel('work');
    expect([state.activeTool.value, state.searchQuery.value, state.activeLabel.value]).toEqual(['', 'label:work', 'work']);
    state.setSearchQuery('label:work from:ann');
    expect(state.activeLabel.value).toBe('work');
    state.setSearchQuery('from:ann');
    expect(state.activeLabel.value).toBe('');
  });

  it('jumps to a folder from the palette: the search and selection go, an open tool and conversation stay', () => {
    const { state, events, services } = setup();
    state.handleSelectLabel('work');
    state.setMessages([message('a', 'inbox', '2026-03-01T09:00:00Z')]);
    state.openEmail('a');
    state.setSelection(['a']);
    state.activeTool.value = 'calendar';
    vi.mocked(services.searchMessages).mockClear();
    state.jumpToFolder('archive');
    vi.advanceTimersByTime(1000);
    expect([state.activeFolder.value, state.searchQuery.value, state.activeLabel.value, state.selectedMessages.value]).toEqual(['archive', '', '', []]);
    expect([state.activeTool.value, state.viewingThread.value]).toEqual(['calendar', 'a']);
    expect(events.selectFolder).toHaveBeenCalledWith('archive');
    expect(services.searchMessages).not.toHaveBeenCalled();
  });

  it('extends the selection as a set union, keeping the existing order', () => {
    const { state } = setup();
    state.setSelection(['b', 'a']);
    state.extendSelection(['a', 'c', 'c']);
    state.toggleSelect('b');
    expect(state.selectedMessages.value).toEqual(['a', 'c']);
  });

  it('keeps the collapsed sidebar when storage refuses it', () => {
    const storage = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('denied'); } };
    const { state } = setup({}, { storage });
    expect(state.desktopSidebarCollapsed.value).toBe(false);
    state.toggleDesktopSidebar();
    expect(state.desktopSidebarCollapsed.value).toBe(true);
  });
});

describe('changes to a message reach the rows and the reader', () => {
  // The rows are the conversations grouped from the message lists; a change that only wrote into
  // a message object would leave them as they were grouped.
  type Setup = ReturnType<typeof setup>;
  const rowOf = (state: Setup['state']) => state.threadedMessages.value[0];
  it.each([
    {
      name: 'star toggled',
      act: (state: Setup['state']) => state.toggleStar('m1'),
      row: { id: 'm1', unread: true, starred: true, body: undefined, files: false },
    },
    {
      name: 'opened, and so read',
      act: (state: Setup['state']) => state.openEmail('m1'),
      row: { id: 'm1', unread: false, starred: false, body: undefined, files: false },
    },
    {
      name: 'renamed by the service',
      act: (state: Setup['state']) => state.renameMessage('m1', 'm1-new'),
      row: { id: 'm1-new', unread: true, starred: false, body: undefined, files: false },
    },
    {
      name: 'body arrived with a file',
      act: (state: Setup['state']) =>
        state.updateMessageBody('m1', '<p>Hi</p>', 'Hi', [{ blobId: 'b1', filename: 'a.pdf', contentType: 'application/pdf', size: 10 }]),
      row: { id: 'm1', unread: true, starred: false, body: 'Hi', files: true },
    },
    {
      name: 'star variant cleared with an undefined field',
      start: { isStarred: true, starVariant: 'red-star' },
      act: (state: Setup['state']) => state.updateMessage('m1', { isStarred: false, starVariant: undefined }),
      row: { id: 'm1', unread: true, starred: false, body: undefined, files: false },
    },
  ])('$name', async ({ start, act, row }) => {
    const { state } = setup();
    state.setMessages([{ ...message('m1', 'inbox', '2026-03-01T00:00:00Z'), isRead: false, ...start }]);
    const before = rowOf(state);
    await act(state);
    const after = rowOf(state);
    expect(after).not.toBe(before);
    expect({ id: after.latest._id, unread: after.hasUnread, starred: after.latest.isStarred, body: after.latest.bodyText, files: after.hasAttachments }).toEqual(row);
    expect('starVariant' in after.latest).toBe(false);
  });

  it('a message open in the reader changes there too, and the lists are handed on anew', () => {
    const { state } = setup();
    state.setMessages([message('m1', 'inbox', '2026-03-01T00:00:00Z')]);
    state.openEmail('m1');
    const [messages, thread] = [state.messages.value, state.viewingThreadMessages.value];
    state.updateMessage('m1', { isStarred: true });
    expect(state.messages.value).not.toBe(messages);
    expect(state.viewingThreadMessages.value).not.toBe(thread);
    expect(state.viewingThreadMessages.value[0].isStarred).toBe(true);
    // A body without files reaches the reader; the rows, which show none, are not grouped again.
    const rows = state.threadedMessages.value;
    state.updateMessageBody('m1', '<p>Hi</p>', 'Hi');
    expect(state.viewingThreadMessages.value[0].bodyText).toBe('Hi');
    expect(state.threadedMessages.value).toBe(rows);
    // A new id from the service reaches the open conversation as well as the rows.
    const before = state.viewingThreadMessages.value;
    state.renameMessage('m1', 'm1-new');
    expect(state.viewingThreadMessages.value).not.toBe(before);
    expect([state.viewingThreadMessages.value[0]._id, state.viewingThread.value, rowOf(state).latest._id]).toEqual(['m1-new', 'm1-new', 'm1-new']);
    // A message the view does not hold leaves every list as it is.
    const held = state.messages.value;
    state.updateMessage('gone', { isStarred: true });
    expect(state.messages.value).toBe(held);
  });
});
