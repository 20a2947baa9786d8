// `useOfflineStore`: one facade per mailbox over its offline database.
import { toRaw } from 'vue';
import {
  STORE,
  deleteOfflineDb,
  idbBulkPut,
  idbCount,
  idbDeleteMessagesCascade,
  idbGet,
  idbGetAllByIndex,
  idbPut,
  idbRenameMessage,
  isIndexedDbAvailable,
  openOfflineDb,
} from './db';
import { mailboxKey } from '../mailbox-key';
import { RenamedIds } from './renamed-ids';
import type { MailMessage, OfflineStats, StoredAttachment, StoredBody, StoredMessage } from './types';

/** Messages deleted per transaction: big enough to be quick, small enough not to stall the page. */
export const DELETE_BATCH_SIZE = 250;

export interface OfflineStore {
  readonly mailboxId: string;
  readonly available: boolean;
  /**
   * Stores the list in one transaction; records without an id are left out. `asked` is the
   * `renameMark` taken before the list was asked for: a record under an id renamed since is
   * older than the renamed one and is left out, and an id renamed before it is live again.
   */
  putMessages(messages: readonly MailMessage[], asked?: number): Promise<void>;
  /** Where the renames of this page stand now; see `putMessages`. */
  renameMark(): number;
  getMessage(id: string): Promise<StoredMessage | undefined>;
  /** The folder's records, in key order of the "folder" index; `limit` caps how many. */
  getMessagesByFolder(slug: string, limit?: number): Promise<StoredMessage[]>;
  /** Deletes the message with its body and attachments. */
  deleteMessage(id: string): Promise<void>;
  deleteMessages(ids: readonly string[]): Promise<void>;
  putBody(id: string, body: Pick<StoredBody, 'html' | 'text' | 'attachments'>): Promise<void>;
  getBody(id: string): Promise<StoredBody | undefined>;
  putAttachment(record: StoredAttachment): Promise<void>;
  getAttachment(blobId: string): Promise<StoredAttachment | undefined>;
  /**
   * The service renamed a message (its read state changed): the record, its body and its files
   * move to the new id, and reads and writes that still name the old id reach the new one.
   */
  renameMessage(oldId: string, newId: string, patch?: Partial<MailMessage>): Promise<void>;
  getStats(): Promise<OfflineStats>;
  destroy(): Promise<void>;
}

function unavailableStore(key: string): OfflineStore {
  const none = async () => undefined;
  return {
    mailboxId: key,
    available: false,
    putMessages: async () => {},
    renameMark: () => 0,
    getMessage: none,
    getMessagesByFolder: async () => [],
    deleteMessage: async () => {},
    deleteMessages: async () => {},
    putBody: async () => {},
    getBody: none,
    putAttachment: async () => {},
    getAttachment: none,
    renameMessage: async () => {},
    getStats: async () => ({ messageCount: 0, bodyCount: 0, attachmentCount: 0 }),
    destroy: async () => {},
  };
}

async function storageEstimate(): Promise<Pick<OfflineStats, 'usedBytes' | 'quotaBytes'>> {
  try {
    const estimate = await navigator.storage?.estimate?.();
    if (!estimate) return {};
    const result: Pick<OfflineStats, 'usedBytes' | 'quotaBytes'> = {};
    if (typeof estimate.usage === 'number') result.usedBytes = estimate.usage;
    if (typeof estimate.quota === 'number') result.quotaBytes = estimate.quota;
    return result;
  } catch {
    return {};
  }
}

function databaseStore(key: string): OfflineStore {
  const db = () => openOfflineDb(key);
  const renamed = new RenamedIds();
  const deleteInBatches = async (ids: readonly string[]) => {
    const wanted = ids.filter((id) => typeof id === 'string' && id !== '').map((id) => renamed.live(id));
    for (let start = 0; start < wanted.length; start += DELETE_BATCH_SIZE) {
      await idbDeleteMessagesCascade(await db(), wanted.slice(start, start + DELETE_BATCH_SIZE));
    }
  };
  return {
    mailboxId: key,
    available: true,
    async putMessages(messages, asked) {
      if (asked !== undefined) renamed.seenLive(messages.map((message) => message._id), asked);
      // An empty id would make every such record overwrite the last one under the key "".
      // A page fetched before a rename still names the old id: the record under the new one is newer.
      const records = messages
        .filter((message) => typeof message._id === 'string' && message._id !== '' && !renamed.isOld(message._id, asked))
        // Lists held in reactive state arrive as proxies, which IndexedDB cannot clone.
        .map((message) => ({ ...toRaw(message), id: message._id, mailboxId: key }));
      if (records.length === 0) return;
      await idbBulkPut(await db(), STORE.messages, records);
    },
    renameMark: () => renamed.mark(),
    async getMessage(id) {
      return idbGet<StoredMessage>(await db(), STORE.messages, renamed.live(id));
    },
    async getMessagesByFolder(slug, limit) {
      return idbGetAllByIndex<StoredMessage>(await db(), STORE.messages, 'folder', IDBKeyRange.only(slug), limit);
    },
    deleteMessage: (id) => deleteInBatches([id]),
    deleteMessages: deleteInBatches,
    async putBody(id, body) {
      const record: StoredBody = { id: renamed.live(id), html: body.html, text: body.text, cachedAt: Date.now() };
      if (body.attachments?.length) record.attachments = toRaw(body.attachments).map((entry) => ({ ...toRaw(entry) }));
      await idbPut(await db(), STORE.bodies, record);
    },
    async getBody(id) {
      return idbGet<StoredBody>(await db(), STORE.bodies, renamed.live(id));
    },
    async putAttachment(record) {
      await idbPut(await db(), STORE.attachments, { ...record, messageId: renamed.live(record.messageId) });
    },
    async getAttachment(blobId) {
      return idbGet<StoredAttachment>(await db(), STORE.attachments, blobId);
    },
    async renameMessage(oldId, newId, patch = {}) {
      if (!oldId || !newId || oldId === newId) return;
      renamed.record(oldId, newId);
      await idbRenameMessage(await db(), oldId, newId, { ...patch });
    },
    async getStats() {
      const handle = await db();
      const [messageCount, bodyCount, attachmentCount, estimate] = await Promise.all([
        idbCount(handle, STORE.messages),
        idbCount(handle, STORE.bodies),
        idbCount(handle, STORE.attachments),
        storageEstimate(),
      ]);
      return { messageCount, bodyCount, attachmentCount, ...estimate };
    },
    destroy: () => deleteOfflineDb(key),
  };
}

const stores = new Map<string, OfflineStore>();

export function useOfflineStore(mailboxId?: string | null): OfflineStore {
  const key = mailboxKey(mailboxId);
  let store = stores.get(key);
  if (!store) {
    store = isIndexedDbAvailable() ? databaseStore(key) : unavailableStore(key);
    stores.set(key, store);
  }
  return store;
}

/** Forgets the cached facades (tests that swap the IndexedDB factory). */
export function resetOfflineStores(): void {
  stores.clear();
}
