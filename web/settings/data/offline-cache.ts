// `useOfflineCache`: what the mailbox's offline database holds, and refreshing or clearing it.
// One per mailbox for the life of the page, so a later switch of offline access from off to on
// anywhere (the panel, the first-run wizard) fills the cache again.
import { computed, effectScope, ref, watch, type ComputedRef, type Ref } from 'vue';
import { mailApi } from '@/api';
import { useMailboxSettings } from '@/data/mailbox-settings';
import {
  STORE,
  deleteOfflineDatabase,
  idbClearAll,
  idbCount,
  idbGet,
  idbPut,
  isIndexedDbAvailable,
  normalizeApiMessage,
  openOfflineDb,
  useOfflineStore,
} from '@/data/offline';
import { failureText } from '@/ui/toast/failure-text';
import { mailboxKey } from '@/data/mailbox-key';

export const REFRESH_PAGE_SIZE = 50;
export const REFRESH_PAGES = 2;
const LAST_SYNC_KEY = 'lastSync';

export interface OfflineCache {
  isEnabled: ComputedRef<boolean>;
  cacheSize: Ref<number>;
  queueSize: Ref<number>;
  /** Epoch ms of the last successful refresh. */
  lastSync: Ref<number | null>;
  lastError: Ref<string | null>;
  refreshStats(): Promise<void>;
  refreshCache(): Promise<void>;
  /** Empties every store of the mailbox's offline database. */
  clearAll(): Promise<void>;
}

const caches = new Map<string, OfflineCache>();

function createOfflineCache(mailboxId: string): OfflineCache {
  const key = mailboxKey(mailboxId);
  const settings = useMailboxSettings(mailboxId || null);
  const isEnabled = computed(() => Boolean(settings.settings.value.offline?.enabled));
  const cacheSize = ref(0);
  const queueSize = ref(0);
  const lastSync = ref<number | null>(null);
  const lastError = ref<string | null>(null);

  async function refreshStats(): Promise<void> {
    if (!isIndexedDbAvailable()) return;
    try {
      const db = await openOfflineDb(key);
      queueSize.value = await idbCount(db, STORE.outbox);
      cacheSize.value = await idbCount(db, STORE.messages);
      const entry = await idbGet<{ value?: unknown }>(db, STORE.meta, LAST_SYNC_KEY);
      lastSync.value = typeof entry?.value === 'number' ? entry.value : null;
    } catch (failure) {
      console.warn('[velmora-offline] statistics unavailable:', failure);
    }
  }

  async function refreshCache(): Promise<void> {
    if (!isIndexedDbAvailable()) return;
    lastError.value = null;
    try {
      const store = useOfflineStore(key);
      for (let page = 1; page <= REFRESH_PAGES; page += 1) {
        const reply = await mailApi.getMessages(mailboxId, { folder: 'INBOX', page, perPage: REFRESH_PAGE_SIZE });
        const records = Array.isArray(reply?.messages) ? reply.messages : [];
        if (records.length === 0) break;
        await store.putMessages(records.map((record) => normalizeApiMessage(record, 'inbox', mailboxId)));
        const total = reply.pagination?.total;
        if (records.length < REFRESH_PAGE_SIZE || (typeof total === 'number' && page * REFRESH_PAGE_SIZE >= total)) break;
      }
      const db = await openOfflineDb(key);
      cacheSize.value = await idbCount(db, STORE.messages);
      const now = Date.now();
      await idbPut(db, STORE.meta, { key: LAST_SYNC_KEY, value: now });
      lastSync.value = now;
    } catch (failure) {
      lastError.value = failureText(failure, String(failure));
    }
  }

  async function clearAll(): Promise<void> {
    if (!isIndexedDbAvailable()) return;
    try {
      // Everything the mailbox keeps on this device goes: lists, bodies, attachments, folders,
      // labels, the outbox and the sync marks.
      await idbClearAll(await openOfflineDb(key));
    } catch {
      // A database that cannot be emptied goes as a whole.
      await deleteOfflineDatabase(key).catch(() => undefined);
    }
    cacheSize.value = 0;
    queueSize.value = 0;
    lastSync.value = null;
  }

  // Kept apart from any component, so the watch outlives the panel that first asked.
  effectScope(true).run(() => {
    watch(isEnabled, (enabled, before) => {
      if (enabled && !before) void refreshCache().then(refreshStats);
    });
  });
  void refreshStats();

  return { isEnabled, cacheSize, queueSize, lastSync, lastError, refreshStats, refreshCache, clearAll };
}

export function useOfflineCache(mailboxId?: string | null): OfflineCache {
  const key = mailboxKey(mailboxId);
  let cache = caches.get(key);
  if (!cache) {
    cache = createOfflineCache(mailboxId || '');
    caches.set(key, cache);
  }
  return cache;
}
