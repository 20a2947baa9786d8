import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useMailboxSettings, type OfflineSettings } from '@/data/mailbox-settings';
import { normalizeApiMessage, useOfflineStore, type MailMessage } from '@/data/offline';
import { freshMailboxId, message } from '@/data/offline/test-fixture';
import { isFolderFailure, registerMailArchive, useMailSync, type MailArchiveTarget } from './index';

const api = vi.hoisted(() => ({
  getMessages: vi.fn(),
  getMessage: vi.fn(),
  downloadAttachment: vi.fn(),
  getRawMessage: vi.fn(),
}));
const accounts = vi.hoisted(() => ({ list: [] as { email: string; mailboxId: string }[] }));

vi.mock('@/api', () => ({ mailApi: api }));
vi.mock('@/data/accounts', () => ({
  useWebmailAccounts: () => ({ allAccounts: { value: accounts.list } }),
}));

const DAY = 86_400_000;
const NOW = Date.parse('2026-06-01T12:00:00.000Z');
const iso = (daysAgo: number) => new Date(NOW - daysAgo * DAY).toISOString();

let mailboxId: string;

function setOffline(offline: Partial<OfflineSettings> | undefined): void {
  useMailboxSettings(mailboxId).settings.value.offline = offline as OfflineSettings | undefined;
}

/** A service list record: the folder page the service answers. */
function apiRecord(id: string, date?: string | number, extra: Record<string, unknown> = {}) {
  return { filename: id, subject: `Subject ${id}`, from: 'ann@example.com', date, ...extra };
}

function servePage(records: Record<string, unknown>[], total = records.length) {
  api.getMessages.mockResolvedValueOnce({ messages: records, pagination: { total } });
}

async function cachedIds(folder = 'inbox'): Promise<string[]> {
  return (await useOfflineStore(mailboxId).getMessagesByFolder(folder)).map((m) => m._id).sort();
}

async function loadInbox(options = {}) {
  const sync = useMailSync(mailboxId);
  const { fromCache, hydrate } = await sync.loadFolder('inbox', 'INBOX', options);
  const outcome = await hydrate;
  return { fromCache, result: isFolderFailure(outcome) ? undefined : outcome, failure: isFolderFailure(outcome) ? outcome.failure : undefined };
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  mailboxId = freshMailboxId('sync');
  setOffline({ enabled: true, mode: 'recent', syncDays: 30, downloadAttachments: true });
  accounts.list = [];
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  for (const fn of Object.values(api)) fn.mockReset();
});

describe('loadFolder', () => {
  it('in mode "online-only" reads nothing from the cache and writes nothing to it', async () => {
    await useOfflineStore(mailboxId).putMessages([message('old', 'inbox', iso(1))]);
    setOffline({ enabled: false, syncDays: 30, downloadAttachments: false });
    servePage([apiRecord('a', iso(0))], 7);
    const { fromCache, result } = await loadInbox();
    expect(fromCache).toEqual([]);
    expect(result?.total).toBe(7);
    expect(result?.messages.map((m) => m._id)).toEqual(['a']);
    expect(await cachedIds()).toEqual(['old']);
    expect(api.getMessages).toHaveBeenCalledWith(mailboxId, { folder: 'INBOX', page: 1, perPage: 500 });
  });

  it('in mode "online-only" answers a refused page with its failure', async () => {
    setOffline({ enabled: false, syncDays: 30, downloadAttachments: false });
    const refusal = new Error('Mailbox is locked');
    api.getMessages.mockRejectedValueOnce(refusal);
    expect(await loadInbox()).toEqual({ fromCache: [], result: undefined, failure: refusal });
  });

  it('gives the cached folder newest first, an undated record last', async () => {
    await useOfflineStore(mailboxId).putMessages([
      message('mid', 'inbox', iso(2)),
      message('undated', 'inbox', 'not a date'),
      message('new', 'inbox', iso(1)),
      message('elsewhere', 'sent', iso(0)),
    ]);
    servePage([]);
    const { fromCache } = await loadInbox();
    expect(fromCache.map((m) => m._id)).toEqual(['new', 'mid', 'undated']);
  });

  it('reads the cache before it asks the service, and an unreadable cache gives no rows', async () => {
    const order: string[] = [];
    const store = useOfflineStore(mailboxId);
    vi.spyOn(store, 'getMessagesByFolder').mockImplementationOnce(async () => {
      order.push('cache');
      throw new Error('broken');
    });
    api.getMessages.mockImplementationOnce(async () => {
      order.push('service');
      return { messages: [], pagination: { total: 0 } };
    });
    const { fromCache } = await loadInbox();
    expect(order).toEqual(['cache', 'service']);
    expect(fromCache).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith('[mail/sync] cache read failed:', expect.any(Error));
  });

  it('maps the page with the folder slug and answers the service total', async () => {
    servePage([apiRecord('a', iso(0), { to: '["x@y"]' })], 42);
    const { result } = await loadInbox();
    expect(result?.total).toBe(42);
    expect(result?.messages[0]).toMatchObject({ _id: 'a', folder: 'inbox', mailboxId, toAddresses: ['x@y'] });
  });

  // Cache: A (newest), B, C. D lies between B and C.
  const cache = () => [message('A', 'inbox', iso(1)), message('B', 'inbox', iso(3)), message('C', 'inbox', iso(5))];

  it.each([
    { label: 'a newest-first page A, D removes B, keeps C, stores D', page: [['A', 1], ['D', 4]], pageNumber: 1, left: ['A', 'C', 'D'] },
    { label: 'the same page in oldest-first order loses nothing', page: [['D', 4], ['A', 1]], pageNumber: 1, left: ['A', 'B', 'C', 'D'] },
    { label: 'a page in neither order loses nothing', page: [['D', 4], ['A', 1], ['E', 6]], pageNumber: 1, left: ['A', 'B', 'C', 'D', 'E'] },
    { label: 'page 2 removes only what lies between its newest and oldest', page: [['B', 3], ['E', 6]], pageNumber: 2, left: ['A', 'B', 'E'] },
    { label: 'a page of undated messages removes nothing', page: [['X', undefined]], pageNumber: 1, left: ['A', 'B', 'C', 'X'] },
    { label: 'an empty page removes nothing', page: [], pageNumber: 1, left: ['A', 'B', 'C'] },
  ] as const)('write-back: $label', async ({ page, pageNumber, left }) => {
    const store = useOfflineStore(mailboxId);
    await store.putMessages(cache());
    await store.putBody('B', { html: '<p>B</p>', text: 'B' });
    servePage(page.map(([id, days]) => apiRecord(id, days === undefined ? undefined : iso(days))));
    await loadInbox({ page: pageNumber });
    expect(await cachedIds()).toEqual([...left]);
    if (!left.includes('B' as never)) expect(await store.getBody('B')).toBeUndefined();
  });

  it('keeps the first-seen time of a message the service sends without a date', async () => {
    servePage([apiRecord('nodate')]);
    await loadInbox();
    const firstSeen = (await useOfflineStore(mailboxId).getMessage('nodate'))?.receivedAt;
    expect(firstSeen).toBe(new Date(NOW).toISOString());

    vi.setSystemTime(NOW + 5 * DAY);
    servePage([apiRecord('nodate')]);
    const { result } = await loadInbox();
    expect(result?.messages[0]?.receivedAt).toBe(firstSeen);
    expect((await useOfflineStore(mailboxId).getMessage('nodate'))?.receivedAt).toBe(firstSeen);
  });

  it('stores a page whose dates are epoch numbers as ISO dates', async () => {
    servePage([apiRecord('n', Math.floor((NOW - DAY) / 1000))]);
    await loadInbox();
    expect((await useOfflineStore(mailboxId).getMessage('n'))?.receivedAt).toBe(iso(1));
  });

  it('resolves the hydrate with the failure when the service fails, and keeps the cache', async () => {
    await useOfflineStore(mailboxId).putMessages([message('A', 'inbox', iso(1))]);
    const refusal = new Error('Mailbox is locked');
    api.getMessages.mockRejectedValueOnce(refusal);
    const { fromCache, result, failure } = await loadInbox();
    expect(fromCache.map((m) => m._id)).toEqual(['A']);
    expect(result).toBeUndefined();
    expect(failure).toBe(refusal);
    expect(await cachedIds()).toEqual(['A']);
    expect(console.warn).toHaveBeenCalledWith('[mail/sync] network fetch failed:', expect.any(Error));
  });

  it('still answers the page when writing it back fails', async () => {
    const store = useOfflineStore(mailboxId);
    vi.spyOn(store, 'putMessages').mockRejectedValueOnce(new Error('quota'));
    servePage([apiRecord('a', iso(0))]);
    const { result } = await loadInbox();
    expect(result?.messages).toHaveLength(1);
    expect(console.warn).toHaveBeenCalledWith('[mail/sync] cache write failed:', expect.any(Error));
  });

  it('uses the mapping it is handed', async () => {
    servePage([apiRecord('a', iso(0), { labelSlugs: ['important'] })]);
    const mapApiMessage = vi.fn((record: Record<string, unknown>) => ({
      ...normalizeApiMessage(record, 'inbox', mailboxId),
      subject: 'mapped',
    }));
    const { result } = await loadInbox({ mapApiMessage });
    expect(result?.messages[0]?.subject).toBe('mapped');
    expect((await useOfflineStore(mailboxId).getMessage('a'))?.subject).toBe('mapped');
  });
});

describe('loadBody', () => {
  const attachment = { blobId: 'b1', filename: 'a.pdf', contentType: 'application/pdf', size: 3 };

  it('fetches without peek, caches the body, and a later offline open shows it with its attachments', async () => {
    await useOfflineStore(mailboxId).putMessages([message('m', 'inbox', iso(0))]);
    setOffline({ enabled: true, mode: 'recent', syncDays: 30, downloadAttachments: false });
    api.getMessage.mockResolvedValueOnce({ message: { html: '<p>hi</p>', text: 'hi', attachments: [attachment] } });
    const first = await useMailSync(mailboxId).loadBody('m', 'INBOX');
    expect(first.fromCache).toBeUndefined();
    expect(await first.hydrate).toEqual({ html: '<p>hi</p>', text: 'hi', attachments: [attachment] });
    expect(api.getMessage).toHaveBeenCalledWith(mailboxId, 'm', 'INBOX');
    expect(first.failure()).toBeUndefined();

    const refusal = new Error('offline');
    api.getMessage.mockRejectedValueOnce(refusal);
    const again = await useMailSync(mailboxId).loadBody('m', 'INBOX');
    expect(again.fromCache).toEqual({ html: '<p>hi</p>', text: 'hi', attachments: [attachment] });
    expect(await again.hydrate).toBeUndefined();
    // Why there is no body: the refusal itself, for its reason.
    expect(again.failure()).toBe(refusal);
  });

  it('falls back on the attachments of the cached message record', async () => {
    const store = useOfflineStore(mailboxId);
    await store.putMessages([message('m', 'inbox', iso(0), { attachments: [attachment] })]);
    await store.putBody('m', { html: '', text: 'plain' });
    api.getMessage.mockRejectedValueOnce(new Error('offline'));
    const { fromCache } = await useMailSync(mailboxId).loadBody('m');
    expect(fromCache?.attachments).toEqual([attachment]);
  });

  it('neither stores nor counts a body without HTML and text', async () => {
    api.getMessage.mockResolvedValue({ message: { html: '', text: '' } });
    await (await useMailSync(mailboxId).loadBody('empty')).hydrate;
    expect(await useOfflineStore(mailboxId).getBody('empty')).toBeUndefined();
    await useOfflineStore(mailboxId).putBody('empty', { html: '', text: '' });
    expect((await useMailSync(mailboxId).loadBody('empty')).fromCache).toBeUndefined();
  });

  it('in mode "online-only" neither reads nor stores bodies', async () => {
    await useOfflineStore(mailboxId).putBody('m', { html: 'old', text: '' });
    setOffline({ enabled: false, syncDays: 30, downloadAttachments: false });
    api.getMessage.mockResolvedValueOnce({ message: { html: 'new', text: '' } });
    const { fromCache, hydrate } = await useMailSync(mailboxId).loadBody('m');
    expect(fromCache).toBeUndefined();
    expect((await hydrate)?.html).toBe('new');
    expect((await useOfflineStore(mailboxId).getBody('m'))?.html).toBe('old');
  });
});

describe('prefetchBodies', () => {
  it('fetches only missing bodies with peek, at most three at once, and ignores failures', async () => {
    const store = useOfflineStore(mailboxId);
    await store.putBody('have', { html: 'x', text: '' });
    let running = 0;
    let peak = 0;
    api.getMessage.mockImplementation(async (_mb: string, id: string) => {
      running += 1;
      peak = Math.max(peak, running);
      await new Promise((resolve) => setTimeout(resolve, 1));
      running -= 1;
      if (id === 'broken') throw new Error('gone');
      return { message: { html: `<p>${id}</p>`, text: '' } };
    });
    const ids = ['have', 'broken', 'm1', 'm2', 'm3', 'm4', 'm5'];
    await useMailSync(mailboxId).prefetchBodies(ids, 'INBOX');
    expect(peak).toBe(3);
    const fetched = api.getMessage.mock.calls.map((call) => call[1]).sort();
    expect(fetched).toEqual(['broken', 'm1', 'm2', 'm3', 'm4', 'm5']);
    expect(api.getMessage.mock.calls.every((call) => call[4]?.peek === true)).toBe(true);
    expect((await store.getBody('m5'))?.html).toBe('<p>m5</p>');
    expect(await store.getBody('broken')).toBeUndefined();
  });

  it('does nothing in mode "online-only"', async () => {
    setOffline({ enabled: false, syncDays: 30, downloadAttachments: false });
    await useMailSync(mailboxId).prefetchBodies(['a'], 'INBOX');
    expect(api.getMessage).not.toHaveBeenCalled();
  });
});

describe('attachments', () => {
  const download = () => ({ blob: new Blob(['file']), contentType: 'application/pdf' });
  const meta = { messageId: 'm', filename: 'a.pdf', contentType: 'application/pdf', size: 4 };

  it('stores a download when attachments are kept, then answers from the cache', async () => {
    api.downloadAttachment.mockResolvedValue(download());
    const sync = useMailSync(mailboxId);
    expect(await sync.downloadAttachment('b1', meta)).toMatchObject({ fromCache: false, contentType: 'application/pdf' });
    expect(api.downloadAttachment).toHaveBeenCalledWith(mailboxId, 'b1', 'a.pdf');
    expect(await sync.downloadAttachment('b1', meta)).toMatchObject({ fromCache: true, contentType: 'application/pdf' });
    expect(api.downloadAttachment).toHaveBeenCalledTimes(1);
    expect(await useOfflineStore(mailboxId).getAttachment('b1')).toMatchObject({ messageId: 'm', filename: 'a.pdf', size: 4 });
  });

  it('with downloadAttachments off downloads every time and stores nothing', async () => {
    setOffline({ enabled: true, mode: 'recent', syncDays: 30, downloadAttachments: false });
    api.downloadAttachment.mockResolvedValue(download());
    const sync = useMailSync(mailboxId);
    await sync.downloadAttachment('b1', meta);
    await sync.downloadAttachment('b1', meta);
    expect(api.downloadAttachment).toHaveBeenCalledTimes(2);
    expect(await useOfflineStore(mailboxId).getAttachment('b1')).toBeUndefined();
  });

  it('passes a failed download on to the caller', async () => {
    api.downloadAttachment.mockRejectedValueOnce(new Error('Download failed'));
    await expect(useMailSync(mailboxId).downloadAttachment('b1', meta)).rejects.toThrow('Download failed');
  });

  it('prefetches the files of an opened message, two at a time, but no inline images', async () => {
    let running = 0;
    let peak = 0;
    api.downloadAttachment.mockImplementation(async () => {
      running += 1;
      peak = Math.max(peak, running);
      await new Promise((resolve) => setTimeout(resolve, 1));
      running -= 1;
      return download();
    });
    const files = ['f1', 'f2', 'f3'].map((blobId) => ({ blobId, filename: `${blobId}.pdf`, contentType: 'application/pdf', size: 4 }));
    const inlineImage = { blobId: 'img', filename: 'logo.png', contentType: 'image/png', size: 1, disposition: 'inline', contentId: 'logo' };
    const noBlob = { blobId: '', filename: 'x', contentType: 'text/plain', size: 1 };
    api.getMessage.mockResolvedValueOnce({ message: { html: '<p>x</p>', attachments: [...files, inlineImage, noBlob] } });
    await (await useMailSync(mailboxId).loadBody('m')).hydrate;
    await vi.waitFor(async () => expect((await useOfflineStore(mailboxId).getStats()).attachmentCount).toBe(3));
    expect(api.downloadAttachment.mock.calls.map((call) => call[1]).sort()).toEqual(['f1', 'f2', 'f3']);
    expect(peak).toBe(2);
  });
});

describe('archive write-through', () => {
  function archive(has = false) {
    const target: MailArchiveTarget & { saveMessage: ReturnType<typeof vi.fn> } = {
      available: true,
      hasMessage: vi.fn(async () => has),
      saveMessage: vi.fn(async () => {}),
    };
    return target;
  }

  async function openBody(): Promise<void> {
    api.getMessage.mockResolvedValueOnce({ message: { html: '<p>x</p>', text: 'x' } });
    await (await useMailSync(mailboxId).loadBody('m')).hydrate;
  }

  beforeEach(async () => {
    await useOfflineStore(mailboxId).putMessages([message('m', 'inbox', iso(0))]);
    setOffline({ enabled: true, mode: 'recent', syncDays: 30, downloadAttachments: false, archive: { enabled: true, folderPath: '/home/u/Mail' } });
    accounts.list = [{ email: 'u@example.com', mailboxId }];
  });

  it('hands each arriving body with its record and raw bytes to the archive of the account', async () => {
    const target = archive();
    const opener = vi.fn(() => target);
    const unregister = registerMailArchive(opener);
    const raw = new Uint8Array([70, 111]);
    api.getRawMessage.mockResolvedValueOnce(raw);
    await openBody();
    await vi.waitFor(() => expect(target.saveMessage).toHaveBeenCalledTimes(1));
    expect(opener).toHaveBeenCalledWith(mailboxId, 'u@example.com');
    expect(target.saveMessage).toHaveBeenCalledWith(expect.objectContaining({ _id: 'm' }), { html: '<p>x</p>', text: 'x' }, raw);
    unregister();
  });

  it.each([
    ['the archive is off', () => setOffline({ enabled: true, syncDays: 30, downloadAttachments: false, archive: { enabled: false, folderPath: '/x' } })],
    ['no account holds the mailbox', () => { accounts.list = []; }],
  ])('writes nothing when %s', async (_label, arrange) => {
    const target = archive();
    const unregister = registerMailArchive(() => target);
    await arrange();
    await openBody();
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(target.saveMessage).not.toHaveBeenCalled();
    unregister();
  });

  it('with offline reading off and nothing cached, archives from the reply under the name the service answered with', async () => {
    setOffline({ enabled: false, mode: 'online-only', syncDays: 30, downloadAttachments: false, archive: { enabled: true, folderPath: '/home/u/Mail' } });
    await useOfflineStore(mailboxId).deleteMessage('m');
    const target = archive();
    const unregister = registerMailArchive(() => target);
    const raw = new Uint8Array([70, 111]);
    api.getRawMessage.mockResolvedValueOnce(raw);
    // Opening marked it read: the service renamed "m:2," to "m:2,S" and answers with the new name.
    api.getMessage.mockResolvedValueOnce({
      message: apiRecord('m:2,S', iso(0), { folder: 'My Projects', html: '<p>x</p>', text: 'x' }),
    });
    await (await useMailSync(mailboxId).loadBody('m:2,')).hydrate;
    await vi.waitFor(() => expect(target.saveMessage).toHaveBeenCalledTimes(1));
    expect(api.getRawMessage).toHaveBeenCalledWith(mailboxId, 'm:2,S');
    expect(target.hasMessage).toHaveBeenCalledWith('m:2,S');
    expect(target.saveMessage).toHaveBeenCalledWith(
      expect.objectContaining({ _id: 'm:2,S', folder: 'my-projects', subject: 'Subject m:2,S' }),
      { html: '<p>x</p>', text: 'x' },
      raw,
    );
    unregister();
  });

  it('skips a message the archive already holds and logs a failing save', async () => {
    const held = archive(true);
    let unregister = registerMailArchive(() => held);
    await openBody();
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(held.saveMessage).not.toHaveBeenCalled();
    unregister();

    const failing = archive();
    failing.saveMessage.mockRejectedValueOnce(new Error('disk full'));
    unregister = registerMailArchive(() => failing);
    api.getRawMessage.mockResolvedValueOnce(undefined);
    await openBody();
    await vi.waitFor(() => expect(console.warn).toHaveBeenCalledWith('[mail/sync] archive write failed:', expect.any(Error)));
    unregister();
  });
});

describe('evictOldMessages', () => {
  async function seed(): Promise<void> {
    await useOfflineStore(mailboxId).putMessages([
      message('old-inbox', 'inbox', iso(40)),
      message('old-trash', 'trash', iso(31)),
      message('new-inbox', 'inbox', iso(29)),
      message('old-custom', 'projects', iso(90)),
      message('undated', 'inbox', 'unknown'),
      message('epoch', 'sent', new Date(0).toISOString()),
    ] satisfies MailMessage[]);
  }

  it('in mode "recent" deletes old records of the standard folders only', async () => {
    await seed();
    expect(await useMailSync(mailboxId).evictOldMessages(30)).toBe(2);
    const left = (await Promise.all(['inbox', 'trash', 'sent', 'projects'].map((f) => cachedIds(f)))).flat().sort();
    expect(left).toEqual(['epoch', 'new-inbox', 'old-custom', 'undated']);
  });

  it.each([
    ['mode "full"', { enabled: true, mode: 'full' as const, syncDays: 30, downloadAttachments: false }, 30],
    ['zero days', undefined, 0],
  ])('deletes nothing in %s', async (_label, offline, days) => {
    await seed();
    if (offline) setOffline(offline);
    expect(await useMailSync(mailboxId).evictOldMessages(days)).toBe(0);
    expect(await cachedIds()).toEqual(['new-inbox', 'old-inbox', 'undated']);
  });
});
