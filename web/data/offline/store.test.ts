import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { reactive } from 'vue';
import {
  DB_VERSION,
  deleteAllOfflineDatabases,
  deleteOfflineDatabase,
  idbGetAllByIndex,
  offlineDbName,
  openOfflineDb,
  readmitOfflineDb,
  resetOfflineStores,
  retireOfflineDb,
  useOfflineStore,
} from './index';
import { freshMailboxId, message } from './test-fixture';

function file(blobId: string, messageId: string) {
  return {
    blobId,
    messageId,
    filename: `${blobId}.pdf`,
    contentType: 'application/pdf',
    size: 3,
    blob: new Blob(['pdf']),
    cachedAt: 1,
  };
}

async function databaseNames(): Promise<string[]> {
  return (await indexedDB.databases()).map((info) => info.name ?? '');
}

afterEach(() => {
  vi.unstubAllGlobals();
  resetOfflineStores();
});

describe('offline database', () => {
  it('creates the seven stores with their indexes at version 2', async () => {
    const db = await openOfflineDb(freshMailboxId());
    expect(db.version).toBe(DB_VERSION);
    expect([...db.objectStoreNames].sort()).toEqual(
      ['attachments', 'bodies', 'folders', 'labels', 'messages', 'meta', 'outbox'],
    );
    const tx = db.transaction(['messages', 'attachments', 'outbox']);
    expect([...tx.objectStore('messages').indexNames].sort()).toEqual(['folder', 'isRead', 'receivedAt', 'threadId']);
    expect([...tx.objectStore('attachments').indexNames]).toEqual(['messageId']);
    expect(tx.objectStore('outbox').autoIncrement).toBe(true);
  });

  it('names the database after the mailbox, "__anon__" without one', () => {
    expect(offlineDbName('m1')).toBe('velmora-mail-m1');
    expect(offlineDbName(undefined)).toBe('velmora-mail-__anon__');
  });

  it('shares one open per mailbox and tries again after a failed open', async () => {
    const real = indexedDB;
    const open = vi.fn((name: string, version?: number) => real.open(name, version));
    const failing = {
      open: vi.fn(() => {
        throw new Error('disk gone');
      }),
    };
    const id = freshMailboxId();
    vi.stubGlobal('indexedDB', failing);
    await expect(openOfflineDb(id)).rejects.toThrow('disk gone');
    vi.stubGlobal('indexedDB', { open, deleteDatabase: real.deleteDatabase.bind(real) });
    const [first, second] = await Promise.all([openOfflineDb(id), openOfflineDb(id)]);
    expect(first).toBe(second);
    expect(open).toHaveBeenCalledTimes(1);
  });

  it('reports a blocked open and lets go of the connection that opens late', async () => {
    const id = freshMailboxId();
    const old = await new Promise<IDBDatabase>((resolve) => {
      const request = indexedDB.open(offlineDbName(id), 1);
      request.onsuccess = () => resolve(request.result);
    });
    await expect(openOfflineDb(id)).rejects.toThrow('Offline DB open blocked');
    old.close();
    const db = await openOfflineDb(id);
    expect(db.version).toBe(DB_VERSION);
  });

  it('reports an unknown index as an empty list', async () => {
    const db = await openOfflineDb(freshMailboxId());
    expect(await idbGetAllByIndex(db, 'messages', 'no-such-index', 'x')).toEqual([]);
  });

  it('fails to open with a clear text where there is no IndexedDB', async () => {
    vi.stubGlobal('indexedDB', undefined);
    await expect(openOfflineDb(freshMailboxId())).rejects.toThrow('IndexedDB is not available');
  });
});

describe('useOfflineStore', () => {
  it('stores messages with id and mailbox id and reads a folder through its index', async () => {
    const id = freshMailboxId();
    const store = useOfflineStore(id);
    expect(useOfflineStore(id)).toBe(store);
    await store.putMessages([
      message('a', 'inbox', '2026-01-03T00:00:00.000Z'),
      message('b', 'inbox', '2026-01-02T00:00:00.000Z'),
      message('c', 'sent', '2026-01-01T00:00:00.000Z'),
    ]);
    const inbox = await store.getMessagesByFolder('inbox');
    expect(inbox.map((m) => m.id).sort()).toEqual(['a', 'b']);
    expect(inbox[0]).toMatchObject({ mailboxId: id, _id: inbox[0]?.id });
    expect(await store.getMessagesByFolder('inbox', 1)).toHaveLength(1);
    expect(await store.getMessage('c')).toMatchObject({ folder: 'sent' });
    expect(await store.getMessage('zzz')).toBeUndefined();
  });

  it('leaves out records without an id instead of letting them overwrite each other', async () => {
    const store = useOfflineStore(freshMailboxId());
    await store.putMessages([
      message('', 'inbox', '2026-01-01T00:00:00.000Z', { subject: 'first' }),
      message('', 'inbox', '2026-01-01T00:00:00.000Z', { subject: 'second' }),
      message('ok', 'inbox', '2026-01-01T00:00:00.000Z'),
    ]);
    expect((await store.getMessagesByFolder('inbox')).map((m) => m.id)).toEqual(['ok']);
    expect(await store.getMessage('')).toBeUndefined();
  });

  it('stores messages and bodies held in reactive state', async () => {
    const store = useOfflineStore(freshMailboxId());
    const held = reactive([message('r', 'inbox', '2026-01-01T00:00:00.000Z', { attachments: [{ blobId: 'b', filename: 'f', contentType: 't', size: 1 }] })]);
    await store.putMessages(held);
    await store.putBody('r', { html: 'h', text: '', attachments: held[0]!.attachments });
    expect((await store.getMessage('r'))?.toAddresses).toEqual(['bob@example.com']);
    expect((await store.getBody('r'))?.attachments).toEqual([{ blobId: 'b', filename: 'f', contentType: 't', size: 1 }]);
  });

  it('writes a list all or nothing', async () => {
    const store = useOfflineStore(freshMailboxId());
    const unclonable = message('bad', 'inbox', '2026-01-01T00:00:00.000Z', { subject: (() => 1) as unknown as string });
    await expect(store.putMessages([message('good', 'inbox', '2026-01-01T00:00:00.000Z'), unclonable])).rejects.toThrow();
    expect(await store.getMessagesByFolder('inbox')).toEqual([]);
  });

  it('deletes a message with its body and the attachments found through "messageId"', async () => {
    const store = useOfflineStore(freshMailboxId());
    await store.putMessages([message('m1', 'inbox', '2026-01-01T00:00:00.000Z'), message('m2', 'inbox', '2026-01-01T00:00:00.000Z')]);
    await store.putBody('m1', { html: '<p>1</p>', text: '1' });
    await store.putBody('m2', { html: '<p>2</p>', text: '2' });
    await store.putAttachment(file('f1', 'm1'));
    await store.putAttachment(file('f2', 'm1'));
    await store.putAttachment(file('f3', 'm2'));

    await store.deleteMessage('m1');

    expect(await store.getMessage('m1')).toBeUndefined();
    expect(await store.getBody('m1')).toBeUndefined();
    expect(await store.getAttachment('f1')).toBeUndefined();
    expect(await store.getAttachment('f2')).toBeUndefined();
    expect(await store.getAttachment('f3')).toMatchObject({ messageId: 'm2' });
    expect(await store.getBody('m2')).toMatchObject({ html: '<p>2</p>' });
    expect(await store.getStats()).toMatchObject({ messageCount: 1, bodyCount: 1, attachmentCount: 1 });
  });

  it('deletes many messages across batches', async () => {
    const store = useOfflineStore(freshMailboxId());
    const ids = Array.from({ length: 600 }, (_, i) => `m${i}`);
    await store.putMessages(ids.map((id) => message(id, 'inbox', '2026-01-01T00:00:00.000Z')));
    await store.deleteMessages(ids.slice(0, 550));
    expect((await store.getStats()).messageCount).toBe(50);
  });

  it('stamps a body with the time it was cached', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1234);
    const store = useOfflineStore(freshMailboxId());
    await store.putBody('m', { html: 'h', text: 't' });
    expect(await store.getBody('m')).toEqual({ id: 'm', html: 'h', text: 't', cachedAt: 1234 });
    vi.restoreAllMocks();
  });

  it('does nothing and reads nothing without IndexedDB', async () => {
    vi.stubGlobal('indexedDB', undefined);
    resetOfflineStores();
    const store = useOfflineStore('m-none');
    expect(store.available).toBe(false);
    await store.putMessages([message('a', 'inbox', '2026-01-01T00:00:00.000Z')]);
    expect(await store.getMessagesByFolder('inbox')).toEqual([]);
    expect(await store.getMessage('a')).toBeUndefined();
    expect(await store.getStats()).toEqual({ messageCount: 0, bodyCount: 0, attachmentCount: 0 });
    await expect(deleteOfflineDatabase('m-none')).resolves.toBeUndefined();
  });
});

describe('deleting databases', () => {
  it('deletes one mailbox database and a later use starts empty', async () => {
    const id = freshMailboxId();
    const store = useOfflineStore(id);
    await store.putMessages([message('a', 'inbox', '2026-01-01T00:00:00.000Z')]);
    await deleteOfflineDatabase(id);
    expect(await databaseNames()).not.toContain(offlineDbName(id));
    expect(await store.getMessage('a')).toBeUndefined();
  });

  it('never creates a signed-out mailbox\'s database again for work still in flight, until it signs in again', async () => {
    const id = freshMailboxId();
    const store = useOfflineStore(id);
    await store.putMessages([message('a', 'inbox', '2026-01-01T00:00:00.000Z')]);
    retireOfflineDb(id);
    await deleteOfflineDatabase(id);
    await expect(store.putMessages([message('b', 'inbox', '2026-01-01T00:00:00.000Z')])).rejects.toThrow(
      'the offline database of a signed-out mailbox stays closed',
    );
    await expect(store.putBody('b', { html: '', text: 'x' })).rejects.toThrow();
    expect(await databaseNames()).not.toContain(offlineDbName(id));

    readmitOfflineDb(id);
    await store.putMessages([message('c', 'inbox', '2026-01-01T00:00:00.000Z')]);
    expect(await store.getMessage('c')).toBeDefined();
  });

  it('deletes every "velmora-mail-" database on sign-out of all, and nothing else', async () => {
    const ids = [freshMailboxId(), freshMailboxId()];
    for (const id of ids) await useOfflineStore(id).putMessages([message('a', 'inbox', '2026-01-01T00:00:00.000Z')]);
    await new Promise<void>((resolve) => {
      const other = indexedDB.open('someone-else', 1);
      other.onsuccess = () => {
        other.result.close();
        resolve();
      };
    });
    await deleteAllOfflineDatabases();
    const left = await databaseNames();
    expect(left.filter((name) => name.startsWith('velmora-mail-'))).toEqual([]);
    expect(left).toContain('someone-else');
  });

  it('still deletes the databases this page opened where the browser cannot list them', async () => {
    const id = freshMailboxId();
    await useOfflineStore(id).putMessages([message('a', 'inbox', '2026-01-01T00:00:00.000Z')]);
    const listing = vi.spyOn(indexedDB, 'databases').mockRejectedValueOnce(new Error('not offered'));
    await deleteAllOfflineDatabases();
    listing.mockRestore();
    expect(await databaseNames()).not.toContain(offlineDbName(id));
  });
});

describe('ids renamed by the read state', () => {
  it('a page asked for before a rename cannot bring the old id back; one asked for after it (renamed back elsewhere) can', async () => {
    const store = useOfflineStore(freshMailboxId('renames'));
    await store.putMessages([message('u1:2,', 'inbox', '2026-03-01T10:00:00Z')]);
    const before = store.renameMark();
    // Read here: the service renamed it.
    await store.renameMessage('u1:2,', 'u1:2,S', { isRead: true });
    await store.putMessages([message('u1:2,', 'inbox', '2026-03-01T10:00:00Z')], before);
    expect(await store.getMessage('u1:2,S')).toMatchObject({ isRead: true });
    expect((await store.getMessagesByFolder('inbox')).map((m) => m._id)).toEqual(['u1:2,S']);

    // Unread again on another device: the next listing names the old id, which is live again.
    const after = store.renameMark();
    await store.putMessages([message('u1:2,', 'inbox', '2026-03-01T10:00:00Z')], after);
    expect((await store.getMessagesByFolder('inbox')).map((m) => m._id).sort()).toEqual(['u1:2,', 'u1:2,S']);
    expect(await store.getMessage('u1:2,')).toMatchObject({ _id: 'u1:2,' });
    await store.putBody('u1:2,', { html: '', text: 'again' });
    expect(await store.getBody('u1:2,')).toMatchObject({ text: 'again' });
  });
});
