import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactive } from 'vue';
import type { MailMessage } from '@/data/offline';
import type { FolderOutcome } from '@/data/sync';
import { message } from '@/data/offline/test-fixture';
import { emptyFolderList } from './folders';
import { submissionToMessage, useFolderLoading, type LoadingServices } from './folder-loading';
import type { WorkspaceHandle } from './workspace-handle';
import { setLocale } from '@/i18n';

const USER = { email: 'me@example.com', name: 'Me', mailboxId: 'mbx' };
const REFUSAL = new Error('Mailbox is locked for maintenance');
/** A folder page the service refused. */
const REFUSED: FolderOutcome = { failure: REFUSAL };

function rows(count: number, folder = 'inbox', prefix = folder): MailMessage[] {
  return Array.from({ length: count }, (_, index) =>
    message(`${prefix}-${index}`, folder, new Date(Date.UTC(2026, 0, 1) + index * 60_000).toISOString()),
  );
}

interface Pending {
  folder: string;
  apiFolder: string;
  resolve: (value: FolderOutcome) => void;
}

function fakeLayout(): WorkspaceHandle & { shown: () => string[] } {
  const layout = {
    activeFolder: 'inbox',
    activeTool: '' as const,
    messages: [] as MailMessage[],
    folders: emptyFolderList(),
    customFolders: [] as { name: string; slug: string; count: number }[],
    viewingThread: null,
    viewingThreadMessages: [] as MailMessage[],
    searchQuery: '',
    selectedMessages: [] as string[],
    filteredMessages: [] as MailMessage[],
    threadingEnabled: true,
    threadedMessages: [],
    setMessages: vi.fn((list: MailMessage[], options?: { append?: boolean }) => {
      layout.messages = options?.append ? [...layout.messages, ...list] : list;
    }),
    setCompanionMessages: vi.fn(),
    findMessage: vi.fn(() => undefined),
    updateFolders: vi.fn((list) => void (layout.folders = list)),
    setCustomFolders: vi.fn((list) => void (layout.customFolders = list)),
    adjustFolderUnread: vi.fn(() => 0),
    updateMessage: vi.fn(),
    updateMessageBody: vi.fn(),
    renameMessage: vi.fn(),
    updateQuota: vi.fn(),
    openEmail: vi.fn(),
    closeEmailView: vi.fn(),
    setSearchQuery: vi.fn(),
    handleSelectFolder: vi.fn(),
    handleSelectTool: vi.fn(),
    toggleStar: vi.fn(async () => {}),
    setSelection: vi.fn(),
    clearSelection: vi.fn(),
    blockSender: vi.fn(async () => {}),
    shown: () => layout.messages.map((entry) => entry._id),
  };
  return layout;
}

function setup(overrides: Partial<LoadingServices> & { cache?: Record<string, MailMessage[]> } = {}) {
  const pending: Pending[] = [];
  const cache = overrides.cache ?? {};
  const services: LoadingServices = {
    getFolders: vi.fn(async () => ({ folders: [{ name: 'INBOX', unreadCount: 4, totalCount: 9 }] })),
    getMessages: vi.fn(async () => ({ messages: [], pagination: { total: 0 } })),
    getMessage: vi.fn(async () => ({ message: {} })),
    listSubmissions: vi.fn(async () => ({ submissions: [] })),
    sync: () => ({
      loadFolder: vi.fn(async (folder: string, apiFolder: string) => ({
        fromCache: cache[folder] ?? [],
        hydrate: new Promise<FolderOutcome>((resolve) => pending.push({ folder, apiFolder, resolve })),
      })),
      prefetchBodies: vi.fn(async () => {}),
    }),
    cachedFolder: vi.fn(async (_, slug: string) => cache[slug] ?? []),
    mapMessage: vi.fn((record, folder) => message(String(record.id), folder, String(record.date))),
    addRecentContacts: vi.fn(),
    setInboxUnread: vi.fn(),
    isFullLocalMode: () => false,
    refreshQuota: vi.fn(async () => {}),
    toastRefreshed: vi.fn(),
    toastRefreshFailed: vi.fn(),
    toastLoadMoreFailed: vi.fn(),
    ...overrides,
  };
  // Reactive, as the page's own view is: what follows the active folder recomputes.
  const layout = reactive(fakeLayout());
  const loading = useFolderLoading(() => layout, () => USER, services);
  /** Answers the oldest open service request for a folder. */
  async function answer(folder: string, value: FolderOutcome) {
    const index = pending.findIndex((entry) => entry.folder === folder);
    const [entry] = pending.splice(index, 1);
    entry.resolve(value);
    await vi.advanceTimersByTimeAsync(0);
  }
  return { services, layout, loading, pending, answer };
}

beforeEach(() => vi.useFakeTimers({ now: new Date('2026-03-10T12:00:00Z') }));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('folder counts', () => {
  it('lists the folders, marks them loaded and hands the inbox unread count to the accounts', async () => {
    const { loading, layout, services } = setup();
    await loading.loadFolderCounts();
    expect(layout.folders[0]).toMatchObject({ slug: 'inbox', count: 9, unread: 4 });
    expect(loading.foldersLoaded.value).toBe(true);
    expect(services.setInboxUnread).toHaveBeenCalledWith('me@example.com', 4);
  });

  it('keeps the folders and counts it showed when a later folder call fails', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const getFolders = vi.fn(async () => ({ folders: [{ name: 'INBOX', unreadCount: 4, totalCount: 9 }, { name: 'Old', unreadCount: 0, totalCount: 1 }] }));
    const { loading, layout, services } = setup({ getFolders });
    await loading.loadFolderCounts();
    const shown = { folders: layout.folders, customFolders: layout.customFolders };
    getFolders.mockRejectedValueOnce(new Error('down'));
    await loading.loadFolderCounts();
    expect({ folders: layout.folders, customFolders: layout.customFolders }).toEqual(shown);
    expect(layout.customFolders.map((folder) => folder.slug)).toEqual(['old']);
    // The account's unread count is not zeroed either.
    expect(services.setInboxUnread).toHaveBeenCalledTimes(1);
  });

  it('after a first folder call that fails, shows the system folders and lets the polls start', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { loading, layout } = setup({ getFolders: vi.fn(async () => { throw new Error('down'); }) });
    await loading.loadFolderCounts();
    expect(layout.folders.map((folder) => folder.slug)).toEqual(['inbox', 'sent', 'drafts', 'scheduled', 'spam', 'trash', 'archive']);
    expect(loading.foldersLoaded.value).toBe(true);
  });
});

describe('loading the active folder', () => {
  it.each([
    [200, true],
    [199, false],
  ])('a first page of %i rows sets "more" to %s', async (size, more) => {
    const { loading, answer } = setup();
    const done = loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    // Read while loading: the value must follow the paging record as it changes in place.
    expect([loading.hasMoreOnServer.value, loading.serverTotalCount.value]).toEqual([false, 0]);
    await answer('inbox', { messages: rows(size), total: 500 });
    await done;
    expect([loading.hasMoreOnServer.value, loading.serverTotalCount.value, loading.isLoading.value]).toEqual([more, 500, false]);
  });

  it('shows the offline copy first, then the service page, and says which one is shown', async () => {
    const { loading, layout, answer } = setup({ cache: { inbox: rows(2, 'inbox', 'cached') } });
    const done = loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    expect(layout.shown()).toEqual(['cached-0', 'cached-1']);
    expect([loading.isLoading.value, loading.activeListSource.value]).toEqual([false, 'offline']);
    await answer('inbox', { messages: rows(1), total: 1 });
    await done;
    expect(layout.shown()).toEqual(['inbox-0']);
    expect(loading.activeListSource.value).toBe('service');
  });

  it('keeps calling the offline copy what it is when the service refuses the list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { loading, layout, answer } = setup({ cache: { inbox: rows(2, 'inbox', 'cached') } });
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', REFUSED);
    expect([layout.shown(), loading.activeListSource.value]).toEqual([['cached-0', 'cached-1'], 'offline']);
    layout.activeFolder = 'sent';
    expect(loading.activeListSource.value).toBeNull();
    loading.dispose();
  });

  it('in full local mode shows the whole offline copy when it holds more than the service page', async () => {
    const { loading, layout, answer } = setup({ cache: { inbox: rows(350) }, isFullLocalMode: () => true });
    layout.setMessages([]);
    loading.folderLists.set('mbx-inbox', []);
    const done = loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: rows(200), total: 200 });
    await done;
    expect(layout.messages).toHaveLength(350);
    expect(layout.messages[0]._id).toBe('inbox-349');
    expect(loading.folderPaging.get('mbx-inbox')).toEqual({ loadedPages: 2, total: 350, hasMore: false, loading: false });
  });

  it('keeps ids removed by an action out of reloads for 30 s', async () => {
    const { loading, layout, answer } = setup();
    loading.markRemoved(['inbox-1']);
    vi.advanceTimersByTime(10_000);
    let done = loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: rows(3), total: 3 });
    await done;
    expect(layout.shown()).toEqual(['inbox-0', 'inbox-2']);
    vi.advanceTimersByTime(20_000);
    done = loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: rows(3), total: 3 });
    await done;
    expect(layout.shown()).toEqual(['inbox-0', 'inbox-1', 'inbox-2']);
  });

  it('retries a failed service load once after 5 s, and again only after a success', async () => {
    const { loading, pending, answer } = setup();
    const inboxRequests = () => pending.filter((entry) => entry.folder === 'inbox').length;
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', REFUSED);
    await vi.advanceTimersByTimeAsync(4999);
    expect(inboxRequests()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(inboxRequests()).toBe(1);
    await answer('inbox', REFUSED);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(inboxRequests()).toBe(0);

    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: rows(1), total: 1 });
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', REFUSED);
    await vi.advanceTimersByTimeAsync(5000);
    expect(inboxRequests()).toBe(1);
    loading.dispose();
  });

  it('drops a reply for a folder the user has left and leaves the newer spinner on', async () => {
    const { loading, layout, answer } = setup();
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    layout.activeFolder = 'sent';
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: rows(3), total: 3 });
    expect(layout.setMessages).not.toHaveBeenCalled();
    expect(loading.isLoading.value).toBe(true);
    await answer('sent', { messages: rows(1, 'sent'), total: 1 });
    expect(layout.shown()).toEqual(['sent-0']);
    expect(loading.isLoading.value).toBe(false);
    // Kept for the inbox, so going back shows it at once.
    expect(loading.folderLists.get('mbx-inbox')).toHaveLength(3);
  });

  it('addresses a custom folder by its service name when loading and paging', async () => {
    const { loading, layout, pending, answer, services } = setup();
    layout.customFolders = [{ name: 'My Projects', slug: 'my-projects', count: 300 }];
    layout.activeFolder = 'my-projects';
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    expect(pending[0].apiFolder).toBe('My Projects');
    await answer('my-projects', { messages: rows(200, 'my-projects'), total: 300 });
    await loading.loadMoreMessages();
    expect(services.getMessages).toHaveBeenCalledWith('mbx', { folder: 'My Projects', page: 2, perPage: 200 });
  });

  it('tells a refused next page with its failure and offers it again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const getMessages = vi.fn(async () => { throw REFUSAL; });
    const { loading, layout, answer, services } = setup({ getMessages });
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: rows(200), total: 300 });
    await loading.loadMoreMessages();
    expect(services.toastLoadMoreFailed).toHaveBeenCalledWith(REFUSAL);
    expect(layout.messages).toHaveLength(200);
    expect(loading.folderPaging.get('mbx-inbox')).toMatchObject({ loadedPages: 1, hasMore: true, loading: false });
    await loading.loadMoreMessages();
    expect(getMessages).toHaveBeenCalledTimes(2);
  });
});

describe('refreshing the folder', () => {
  it.each([
    { name: 'answered', reply: { messages: [] as MailMessage[], total: 0 }, told: 'toastRefreshed' },
    { name: 'not answered (refused or offline)', reply: REFUSED, told: 'toastRefreshFailed' },
  ] as const)('says "up to date" only when the service answered: $name', async ({ reply, told }) => {
    const { loading, services, answer } = setup();
    await loading.loadFolderCounts();
    const done = loading.refreshFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', reply);
    await done;
    // A refusal is told with the service's own failure, for its reason.
    if (told === 'toastRefreshed') expect(services.toastRefreshed).toHaveBeenCalledWith('Inbox');
    else expect(services.toastRefreshFailed).toHaveBeenCalledWith('Inbox', REFUSAL);
    expect(services[told === 'toastRefreshed' ? 'toastRefreshFailed' : 'toastRefreshed']).not.toHaveBeenCalled();
    loading.dispose();
  });
});

describe('the folder a refresh toast names', () => {
  afterEach(() => void setLocale('en'));

  it.each([
    ['a system folder, in German', 'de', 'inbox', 'Posteingang'],
    ['a system folder, in English', 'en', 'sent', 'Sent'],
    ['the user\'s own folder, by the name they gave it', 'de', 'road-map-2', 'Road Map 2'],
    ['a folder the list does not know (yet)', 'en', 'misc', 'Misc'],
  ])('names %s in its toast', async (_label, locale, folder, name) => {
    setLocale(locale);
    const { loading, layout, pending, services } = setup({
      getFolders: vi.fn(async () => ({ folders: [{ name: 'INBOX', unreadCount: 0, totalCount: 1 }, { name: 'Road Map 2', unreadCount: 0, totalCount: 3 }] })),
    });
    layout.activeFolder = folder;
    const refreshed = loading.refreshFolder();
    await vi.advanceTimersByTimeAsync(0);
    for (const entry of pending.splice(0)) entry.resolve({ messages: [], total: 0 });
    await refreshed;
    expect(services.toastRefreshed).toHaveBeenCalledWith(name);
  });
});

describe('paging and bodies', () => {
  it('appends page 2 without duplicates and stops when it is short', async () => {
    const page2 = [{ id: 'inbox-199', date: '2026-01-01T00:00:00Z' }, { id: 'p2-a', date: '2026-01-01T00:00:00Z' }];
    const { loading, layout, answer } = setup({ getMessages: vi.fn(async () => ({ messages: page2, pagination: { total: 201 } })) });
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: rows(200), total: 201 });
    await loading.loadMoreMessages();
    expect(layout.messages).toHaveLength(201);
    expect(loading.folderPaging.get('mbx-inbox')).toEqual({ loadedPages: 2, total: 201, hasMore: false, loading: false });
  });

  it('reads ahead at most 6 bodies at a time, peeking, and skips drafts and bodies already there', async () => {
    let inFlight = 0;
    let most = 0;
    const getMessage = vi.fn(async () => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((resolve) => setTimeout(resolve, 10));
      inFlight -= 1;
      return { message: { html: '<p>hi</p>' } };
    });
    const { loading, layout } = setup({ getMessage });
    const list = rows(60);
    list[0].isDraft = true;
    list[1].bodyText = 'already';
    const done = loading.prefetchBodiesInMemory(list, 'INBOX');
    await vi.runAllTimersAsync();
    await done;
    expect(getMessage).toHaveBeenCalledTimes(48);
    expect(getMessage).toHaveBeenCalledWith('mbx', 'inbox-2', 'INBOX', undefined, { peek: true });
    expect(most).toBe(6);
    expect(layout.updateMessageBody).toHaveBeenCalledWith('inbox-2', '<p>hi</p>', '', undefined);
  });
});

describe('a poll after "load more"', () => {
  /** A folder of `count` messages, newest first, a minute apart. */
  const newestFirst = (count: number, prefix: string, from = Date.UTC(2026, 0, 2)) =>
    Array.from({ length: count }, (_, index) => message(`${prefix}-${index}`, 'inbox', new Date(from - index * 60_000).toISOString()));

  it('keeps the rows loaded further down and the bodies already fetched, and adds the new mail', async () => {
    const folder = newestFirst(300, 'm');
    const getMessages = vi.fn(async () => ({
      messages: folder.slice(200).map((entry) => ({ id: entry._id, date: entry.receivedAt })),
      pagination: { total: 300 },
    }));
    const getMessage = vi.fn(async (_mbx: string, id: string) => ({ message: { text: `body ${id}` } }));
    const { loading, layout, answer } = setup({ getMessages, getMessage });
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: folder.slice(0, 200).map((entry) => ({ ...entry })), total: 300 });
    await loading.loadMoreMessages();
    await vi.runAllTimersAsync();
    expect(layout.messages).toHaveLength(300);
    // What the reader-ahead fetched is in the held records.
    for (const held of loading.folderLists.get('mbx-inbox') ?? []) held.bodyText = `body ${held._id}`;
    getMessage.mockClear();

    const arrived = message('new', 'inbox', '2026-01-02T00:05:00Z');
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: [arrived, ...folder.slice(0, 199).map((entry) => ({ ...entry }))], total: 301 });
    await vi.runAllTimersAsync();
    expect(layout.messages.map((entry) => entry._id)).toEqual(['new', ...folder.map((entry) => entry._id)]);
    expect(layout.messages[1].bodyText).toBe('body m-0');
    // Only the new message's body is read ahead.
    expect(getMessage.mock.calls.map((call) => call[1])).toEqual(['new']);
    expect(loading.folderPaging.get('mbx-inbox')).toMatchObject({ loadedPages: 2, total: 301, hasMore: false });
  });

  it('drops what left the first page\'s span, and replaces the whole list when the page is the whole folder', async () => {
    const folder = newestFirst(5, 'm');
    const { loading, layout, answer } = setup();
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: folder, total: 5 });
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', { messages: [folder[0], folder[2]], total: 2 });
    expect(layout.messages.map((entry) => entry._id)).toEqual(['m-0', 'm-2']);
  });
});

describe('scheduled submissions', () => {
  it('map to read rows of the Scheduled view', () => {
    const row = submissionToMessage(
      { id: 's1', emailId: 'e1', to: [{ name: 'Bob', email: 'bob@example.com' }, { email: 'cy@example.com' }, {}], subject: '', sendAt: '2026-04-01T09:00:00Z' },
      USER,
    );
    expect(row).toMatchObject({
      _id: 'e1', submissionId: 's1', folder: 'scheduled', fromAddress: 'me@example.com', isRead: true,
      toAddresses: ['Bob <bob@example.com>', 'cy@example.com'], subject: '(No Subject)', receivedAt: '2026-04-01T09:00:00Z',
    });
    expect(submissionToMessage({ id: 's2', envelope: { rcptTo: ['x@example.com'] } }, USER).toAddresses).toEqual(['x@example.com']);
  });
});

describe('a folder that did not load', () => {
  it('holds the failure for that folder alone until one of its loads works', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { loading, layout, answer } = setup();
    void loading.loadCurrentFolder();
    await vi.advanceTimersByTimeAsync(0);
    await answer('inbox', REFUSED);
    expect(loading.activeLoadFailure.value?.failure).toBe(REFUSAL);

    layout.activeFolder = 'sent';
    expect(loading.activeLoadFailure.value).toBeNull();
    layout.activeFolder = 'inbox';
    expect(loading.activeLoadFailure.value?.failure).toBe(REFUSAL);

    // The retry five seconds on answers.
    await vi.advanceTimersByTimeAsync(5000);
    await answer('inbox', { messages: rows(1), total: 1 });
    expect(loading.activeLoadFailure.value).toBeNull();
    loading.dispose();
  });

  it('holds a refused list of scheduled sends the same way', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { loading, layout } = setup({ listSubmissions: vi.fn(async () => { throw REFUSAL; }) });
    layout.activeFolder = 'scheduled';
    await loading.loadCurrentFolder();
    expect(loading.activeLoadFailure.value?.failure).toBe(REFUSAL);
  });
});
