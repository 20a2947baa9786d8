import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ getMessages: vi.fn(), getUserSettings: vi.fn(), updateUserSettings: vi.fn() }));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));

import { useMailboxSettings } from '@/data/mailbox-settings';
import { STORE, idbCount, idbPut, openOfflineDb } from '@/data/offline';
import { freshMailboxId } from '@/data/offline/test-fixture';
import { useOfflineCache } from './offline-cache';

/** A service inbox of `total` messages, answering pages as the mail API does. */
function inbox(total: number) {
  api.getMessages.mockImplementation(async (_mailbox: string, { page, perPage }: { page: number; perPage: number }) => ({
    messages: Array.from({ length: Math.max(0, Math.min(perPage, total - (page - 1) * perPage)) }, (_, i) => ({
      filename: `m${(page - 1) * perPage + i}`,
      subject: 'Hello',
      date: '2026-03-01T10:00:00Z',
    })),
    pagination: { total },
  }));
}

beforeEach(() => {
  api.getMessages.mockReset();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('useOfflineCache', () => {
  it.each([
    { total: 30, requests: 1, cached: 30 },
    { total: 50, requests: 1, cached: 50 },
    { total: 120, requests: 2, cached: 100 },
    { total: 0, requests: 1, cached: 0 },
  ])('refreshing an inbox of $total makes $requests request(s) and caches $cached', async ({ total, requests, cached }) => {
    inbox(total);
    const cache = useOfflineCache(freshMailboxId());
    await cache.refreshCache();
    expect(api.getMessages).toHaveBeenCalledTimes(requests);
    expect(api.getMessages).toHaveBeenCalledWith(expect.any(String), { folder: 'INBOX', page: 1, perPage: 50 });
    expect(cache.cacheSize.value).toBe(cached);
    expect(cache.lastError.value).toBeNull();
    expect(cache.lastSync.value).toEqual(expect.any(Number));
  });

  it('keeps the count and the last sync when a refresh fails, and shows why', async () => {
    inbox(10);
    const cache = useOfflineCache(freshMailboxId());
    await cache.refreshCache();
    const lastSync = cache.lastSync.value;
    api.getMessages.mockRejectedValueOnce(new Error('Service unavailable'));
    await cache.refreshCache();
    expect(cache.lastError.value).toBe('Service unavailable');
    expect(cache.cacheSize.value).toBe(10);
    expect(cache.lastSync.value).toBe(lastSync);
  });

  it('reads the statistics when created and clearing leaves nothing of the mailbox in any store', async () => {
    const mailbox = freshMailboxId();
    const other = freshMailboxId();
    const db = await openOfflineDb(mailbox);
    await idbPut(db, STORE.messages, { id: 'a', folder: 'inbox' });
    await idbPut(db, STORE.outbox, { payload: 1 });
    await idbPut(db, STORE.meta, { key: 'lastSync', value: 1234 });
    await idbPut(db, STORE.bodies, { id: 'a', html: '', text: 'x', cachedAt: 1 });
    await idbPut(db, STORE.attachments, { blobId: 'b1', messageId: 'a', data: 'x' });
    await idbPut(db, STORE.folders, { id: 'inbox', name: 'INBOX' });
    await idbPut(db, STORE.labels, { id: 'work', name: 'Work' });
    await idbPut(await openOfflineDb(other), STORE.bodies, { id: 'z', html: '', text: 'kept', cachedAt: 1 });
    const cache = useOfflineCache(mailbox);
    await vi.waitFor(() => expect(cache.lastSync.value).toBe(1234));
    expect([cache.cacheSize.value, cache.queueSize.value]).toEqual([1, 1]);

    await cache.clearAll();
    expect([cache.cacheSize.value, cache.queueSize.value, cache.lastSync.value]).toEqual([0, 0, null]);
    const counts = await Promise.all(Object.values(STORE).map((name) => idbCount(db, name)));
    expect(counts).toEqual(Object.values(STORE).map(() => 0));
    // Another mailbox's copy is its own.
    expect(await idbCount(await openOfflineDb(other), STORE.bodies)).toBe(1);
  });

  it('refreshes whenever offline access turns on, from anywhere', async () => {
    inbox(3);
    const mailbox = freshMailboxId();
    const settings = useMailboxSettings(mailbox);
    api.updateUserSettings.mockResolvedValue({});
    await settings.save({ offline: { enabled: false, syncDays: 30, downloadAttachments: false } });
    const cache = useOfflineCache(mailbox);
    expect(api.getMessages).not.toHaveBeenCalled();
    await settings.save({ offline: { enabled: true, syncDays: 30, downloadAttachments: false } });
    await vi.waitFor(() => expect(cache.cacheSize.value).toBe(3));
    await settings.save({ offline: { enabled: true, syncDays: 90, downloadAttachments: false } });
    expect(api.getMessages).toHaveBeenCalledTimes(1);
  });
});
