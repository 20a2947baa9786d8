// The per-mailbox offline database: opening (one shared connection per mailbox), the schema,
// small promise wrappers over IndexedDB requests, and deletion of one or every database.
import { mailboxKey } from '../mailbox-key';

export const DB_PREFIX = 'velmora-mail-';
export const DB_VERSION = 2;

export const STORE = {
  messages: 'messages',
  bodies: 'bodies',
  attachments: 'attachments',
  folders: 'folders',
  labels: 'labels',
  outbox: 'outbox',
  meta: 'meta',
} as const;
export type StoreName = (typeof STORE)[keyof typeof STORE];

interface StoreSchema {
  name: StoreName;
  keyPath: string;
  autoIncrement?: boolean;
  indexes: string[];
}

const SCHEMA: StoreSchema[] = [
  { name: STORE.messages, keyPath: 'id', indexes: ['folder', 'receivedAt', 'threadId', 'isRead'] },
  { name: STORE.bodies, keyPath: 'id', indexes: [] },
  { name: STORE.attachments, keyPath: 'blobId', indexes: ['messageId'] },
  { name: STORE.folders, keyPath: 'id', indexes: [] },
  { name: STORE.labels, keyPath: 'id', indexes: [] },
  { name: STORE.outbox, keyPath: 'id', autoIncrement: true, indexes: [] },
  { name: STORE.meta, keyPath: 'key', indexes: [] },
];

export function offlineDbName(mailboxId?: string | null): string {
  return DB_PREFIX + mailboxKey(mailboxId);
}

function factory(): IDBFactory | null {
  try {
    return typeof indexedDB === 'undefined' || !indexedDB ? null : indexedDB;
  } catch {
    return null;
  }
}

export function isIndexedDbAvailable(): boolean {
  return factory() !== null;
}

/** The browser's error where it gave one, else an error with our own text. */
function errorOf(error: DOMException | Error | null | undefined, fallback: string): Error {
  if (error instanceof Error) return error;
  return new Error((error as { message?: string } | null | undefined)?.message || fallback);
}

/** Creates every store and index that is missing; a failing index is left out. */
function upgrade(db: IDBDatabase, tx: IDBTransaction | null): void {
  for (const storeSchema of SCHEMA) {
    const store = db.objectStoreNames.contains(storeSchema.name)
      ? tx?.objectStore(storeSchema.name)
      : db.createObjectStore(storeSchema.name, { keyPath: storeSchema.keyPath, autoIncrement: storeSchema.autoIncrement ?? false });
    if (!store) continue;
    for (const index of storeSchema.indexes) {
      if (store.indexNames.contains(index)) continue;
      try {
        store.createIndex(index, index, { unique: false });
      } catch {
        // The store works without it; readers of a missing index get an empty list.
      }
    }
  }
}

const openings = new Map<string, Promise<IDBDatabase>>();
const connections = new Map<string, IDBDatabase>();

/** Names this page has opened: deletion of all falls back on them where databases cannot be listed. */
const knownNames = new Set<string>();

/**
 * Databases of mailboxes that signed out. Opening one would create it again, empty, for work that
 * was still in flight at the sign-out; they stay shut until the mailbox signs in again.
 */
const retiredNames = new Set<string>();

export const RETIRED_DB_TEXT = 'the offline database of a signed-out mailbox stays closed';

export function retireOfflineDb(mailboxId: string): void {
  retiredNames.add(offlineDbName(mailboxId));
}

export function readmitOfflineDb(mailboxId: string): void {
  retiredNames.delete(offlineDbName(mailboxId));
}

export function openOfflineDb(mailboxId?: string | null): Promise<IDBDatabase> {
  const idb = factory();
  if (!idb) return Promise.reject(new Error('IndexedDB is not available'));
  const name = offlineDbName(mailboxId);
  if (retiredNames.has(name)) return Promise.reject(new Error(RETIRED_DB_TEXT));
  const pending = openings.get(name);
  if (pending) return pending;
  knownNames.add(name);
  const opening = new Promise<IDBDatabase>((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = idb.open(name, DB_VERSION);
    } catch (failure) {
      reject(failure instanceof Error ? failure : new Error('Failed to open offline DB'));
      return;
    }
    let gaveUp = false;
    request.onupgradeneeded = () => upgrade(request.result, request.transaction);
    request.onsuccess = () => {
      const db = request.result;
      // Opened after all, once the blocking tab let go: nobody holds this promise any more.
      if (gaveUp) {
        db.close();
        return;
      }
      // Another tab upgrading or a deletion takes over: let go so it is not blocked.
      db.onversionchange = () => {
        db.close();
        if (connections.get(name) === db) connections.delete(name);
        if (openings.get(name) === opening) openings.delete(name);
      };
      connections.set(name, db);
      resolve(db);
    };
    request.onerror = () => reject(errorOf(request.error, 'Failed to open offline DB'));
    request.onblocked = () => {
      gaveUp = true;
      reject(new Error('Offline DB open blocked'));
    };
  });
  openings.set(name, opening);
  // A failed open is forgotten so the next caller tries again.
  opening.catch(() => {
    if (openings.get(name) === opening) openings.delete(name);
  });
  return opening;
}

function forget(name: string): void {
  connections.get(name)?.close();
  connections.delete(name);
  openings.delete(name);
}

function deleteByName(idb: IDBFactory, name: string): Promise<void> {
  forget(name);
  return new Promise<void>((resolve, reject) => {
    const request = idb.deleteDatabase(name);
    request.onsuccess = () => resolve();
    // Blocked means another tab still holds it; the browser deletes it once that closes.
    request.onblocked = () => resolve();
    request.onerror = () => reject(errorOf(request.error, 'Failed to delete offline DB'));
  });
}

export async function deleteOfflineDb(mailboxId?: string | null): Promise<void> {
  const idb = factory();
  if (!idb) return;
  await deleteByName(idb, offlineDbName(mailboxId));
  knownNames.delete(offlineDbName(mailboxId));
}

/** Deletes every offline database of this client; a failure on one does not stop the others. */
export async function deleteAllOfflineDbs(): Promise<void> {
  const idb = factory();
  if (!idb) return;
  const names = new Set(knownNames);
  try {
    if (typeof idb.databases === 'function') {
      for (const info of await idb.databases()) {
        if (info.name?.startsWith(DB_PREFIX)) names.add(info.name);
      }
    }
  } catch {
    // Listing is not offered everywhere: the databases opened in this page still go.
  }
  await Promise.all(
    [...names].map(async (name) => {
      try {
        await deleteByName(idb, name);
        knownNames.delete(name);
      } catch {
        // Left for the next sign-out; the other databases still go.
      }
    }),
  );
}

// Request helpers: each runs in a transaction of its own.

function abortQuietly(tx: IDBTransaction | undefined): void {
  try {
    tx?.abort();
  } catch {
    // Already finished or aborted.
  }
}

export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(errorOf(request.error, 'IDB request failed'));
  });
}

async function inStore<T>(
  db: IDBDatabase,
  storeName: string,
  mode: IDBTransactionMode,
  run: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  let request: IDBRequest<T>;
  try {
    request = run(db.transaction(storeName, mode).objectStore(storeName));
  } catch (failure) {
    throw failure instanceof Error ? failure : new Error('IDB request failed');
  }
  return requestResult(request);
}

export async function idbGet<T>(db: IDBDatabase, storeName: string, key: IDBValidKey): Promise<T | undefined> {
  return (await inStore(db, storeName, 'readonly', (store) => store.get(key))) as T | undefined;
}

export async function idbPut(db: IDBDatabase, storeName: string, value: unknown): Promise<void> {
  await inStore(db, storeName, 'readwrite', (store) => store.put(value));
}

/** Runs `fill` in one read-write transaction over the stores; settles when it commits or fails. */
function writeTransaction(db: IDBDatabase, storeNames: string | string[], what: string, fill: (tx: IDBTransaction) => void): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    let tx: IDBTransaction | undefined;
    try {
      tx = db.transaction(storeNames, 'readwrite');
      fill(tx);
    } catch (failure) {
      // A request that cannot be made must not leave the ones before it half written.
      abortQuietly(tx);
      reject(failure instanceof Error ? failure : new Error(`${what} failed`));
      return;
    }
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(errorOf(tx.error, `${what} failed`));
    tx.onabort = () => reject(errorOf(tx.error, `${what} aborted`));
  });
}

/** Writes every value in one transaction: all of them or none. */
export function idbBulkPut(db: IDBDatabase, storeName: string, values: readonly unknown[]): Promise<void> {
  if (values.length === 0) return Promise.resolve();
  return writeTransaction(db, storeName, 'IDB bulk put', (tx) => {
    const store = tx.objectStore(storeName);
    for (const value of values) store.put(value);
  });
}

export async function idbDelete(db: IDBDatabase, storeName: string, key: IDBValidKey): Promise<void> {
  await inStore(db, storeName, 'readwrite', (store) => store.delete(key));
}

export async function idbGetAll<T>(db: IDBDatabase, storeName: string): Promise<T[]> {
  return (await inStore(db, storeName, 'readonly', (store) => store.getAll())) as T[];
}

/** Records whose index value lies in `query`; an index the store lacks gives an empty list. */
export async function idbGetAllByIndex<T>(
  db: IDBDatabase,
  storeName: string,
  indexName: string,
  query?: IDBValidKey | IDBKeyRange,
  count?: number,
): Promise<T[]> {
  const tx = db.transaction(storeName, 'readonly');
  const store = tx.objectStore(storeName);
  if (!store.indexNames.contains(indexName)) return [];
  return (await requestResult(store.index(indexName).getAll(query, count))) as T[];
}

export async function idbClear(db: IDBDatabase, storeName: string): Promise<void> {
  await inStore(db, storeName, 'readwrite', (store) => store.clear());
}

/** Empties every store of the database in one transaction: all of them or none. */
export function idbClearAll(db: IDBDatabase): Promise<void> {
  const names = Array.from(db.objectStoreNames);
  if (names.length === 0) return Promise.resolve();
  return writeTransaction(db, names, 'IDB clear', (tx) => {
    for (const name of names) tx.objectStore(name).clear();
  });
}

export async function idbCount(db: IDBDatabase, storeName: string): Promise<number> {
  return inStore(db, storeName, 'readonly', (store) => store.count());
}

/**
 * Deletes messages with their bodies and attachments, one transaction per batch: a message
 * never outlives its body or files inside a batch, and thousands of ids cost few commits.
 */
export function idbDeleteMessagesCascade(db: IDBDatabase, ids: readonly string[]): Promise<void> {
  if (ids.length === 0) return Promise.resolve();
  return inMessageTransaction(db, (messages, bodies, attachments) => {
    const byMessage = attachments.indexNames.contains('messageId') ? attachments.index('messageId') : null;
    for (const id of ids) {
      if (byMessage) {
        const keys = byMessage.getAllKeys(id);
        keys.onsuccess = () => {
          for (const key of keys.result) attachments.delete(key);
        };
      }
      bodies.delete(id);
      messages.delete(id);
    }
  });
}

/** One read-write transaction over a message's three stores; resolves when it commits. */
function inMessageTransaction(
  db: IDBDatabase,
  fill: (messages: IDBObjectStore, bodies: IDBObjectStore, attachments: IDBObjectStore) => void,
): Promise<void> {
  return writeTransaction(db, [STORE.messages, STORE.bodies, STORE.attachments], 'IDB request', (tx) =>
    fill(tx.objectStore(STORE.messages), tx.objectStore(STORE.bodies), tx.objectStore(STORE.attachments)),
  );
}

/**
 * Moves a message with its body and attachments to a new id in one transaction, so no reader
 * sees the body under one name and the message under the other. A record already stored under
 * the new id (a folder load that was quicker) keeps its fields over the old one's; `patch` goes
 * on top of both.
 */
export function idbRenameMessage(db: IDBDatabase, oldId: string, newId: string, patch: Record<string, unknown> = {}): Promise<void> {
  return inMessageTransaction(db, (messages, bodies, attachments) => {
    const moveRecord = (store: IDBObjectStore, fields: (merged: Record<string, unknown>) => Record<string, unknown>) => {
      const before = store.get(oldId);
      const after = store.get(newId);
      after.onsuccess = () => {
        if (!before.result) return;
        store.delete(oldId);
        store.put(fields({ ...(before.result as object), ...((after.result as object | undefined) ?? {}) }));
      };
    };
    moveRecord(messages, (merged) => ({ ...merged, ...patch, id: newId, _id: newId }));
    moveRecord(bodies, (merged) => ({ ...merged, id: newId }));
    if (attachments.indexNames.contains('messageId')) {
      const files = attachments.index('messageId').getAll(oldId);
      files.onsuccess = () => {
        for (const file of files.result as Record<string, unknown>[]) attachments.put({ ...file, messageId: newId });
      };
    }
  });
}
