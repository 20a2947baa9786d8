// Runs in chromium: stores and reads back one folder of messages through the offline store,
// and the same records through bare IndexedDB calls (one transaction, getAll) in the same run.
import { deleteOfflineDb, normalizeApiMessage, useOfflineStore, type MailMessage } from '@/data/offline';

const BARE_DB = 'bench-bare';

function folderOf(count: number): MailMessage[] {
  const start = Date.parse('2026-01-01T00:00:00.000Z');
  return Array.from({ length: count }, (_, i) =>
    normalizeApiMessage(
      {
        filename: `${String(i).padStart(6, '0')}.eml`,
        messageId: `<m${i}@bench>`,
        from: `sender${i % 50}@example.com`,
        fromName: `Sender ${i % 50}`,
        to: ['me@example.com'],
        subject: `Message number ${i} about the quarterly plan`,
        preview: 'A short preview of the message text, as the list shows it under the subject line.',
        labelSlugs: i % 7 === 0 ? ['work'] : [],
        size: 4000 + i,
        flags: { seen: i % 3 === 0, flagged: i % 11 === 0 },
        threadId: `t${Math.floor(i / 3)}`,
        date: new Date(start + i * 60_000).toISOString(),
      },
      'inbox',
      'bench',
    ),
  );
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

async function deleteBare(): Promise<void> {
  await request(indexedDB.deleteDatabase(BARE_DB) as unknown as IDBRequest<unknown>);
}

/** The bare database: the same message store and indexes, nothing else. */
async function openBare(): Promise<IDBDatabase> {
  const open = indexedDB.open(BARE_DB, 1);
  open.onupgradeneeded = () => {
    const store = open.result.createObjectStore('messages', { keyPath: 'id' });
    for (const index of ['folder', 'receivedAt', 'threadId', 'isRead']) store.createIndex(index, index);
  };
  return request(open);
}

async function bareWrite(db: IDBDatabase, messages: MailMessage[]): Promise<void> {
  const tx = db.transaction('messages', 'readwrite');
  const store = tx.objectStore('messages');
  for (const message of messages) store.put({ ...message, id: message._id, mailboxId: 'bench' });
  await new Promise<void>((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
  });
}

async function bareRead(db: IDBDatabase): Promise<number> {
  const records = await request(db.transaction('messages').objectStore('messages').getAll());
  return records.length;
}

interface Round {
  bareWrite: number;
  storeWrite: number;
  bareRead: number;
  storeRead: number;
}

async function timed(work: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

async function round(messages: MailMessage[], index: number): Promise<Round> {
  await deleteBare();
  await deleteOfflineDb('bench');
  const bare = await openBare();
  const store = useOfflineStore('bench');
  await store.getStats(); // opens the database outside the timed part, as the bare one is
  // Alternate which side goes first so neither always meets a warmer engine.
  const pair = async (a: () => Promise<unknown>, b: () => Promise<unknown>) => (index % 2 === 0 ? [await timed(a), await timed(b)] : [await timed(b), await timed(a)].reverse());
  const [bareWriteMs, storeWriteMs] = await pair(() => bareWrite(bare, messages), () => store.putMessages(messages));
  const [bareReadMs, storeReadMs] = await pair(
    () => bareRead(bare),
    async () => {
      const records = await store.getMessagesByFolder('inbox');
      if (records.length !== messages.length) throw new Error(`read back ${records.length} of ${messages.length}`);
    },
  );
  bare.close();
  return { bareWrite: bareWriteMs!, storeWrite: storeWriteMs!, bareRead: bareReadMs!, storeRead: storeReadMs! };
}

async function run(count: number, rounds: number): Promise<Round[]> {
  const messages = folderOf(count);
  const results: Round[] = [];
  for (let i = 0; i < rounds; i += 1) results.push(await round(messages, i));
  await deleteBare();
  await deleteOfflineDb('bench');
  return results;
}

(window as unknown as { runOfflineBench: typeof run }).runOfflineBench = run;
