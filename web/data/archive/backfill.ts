// The backfill: walks the standard folders once per archive folder and archives every message
// already on the service. One worker for the whole page; it never interrupts the user.
import { reactive } from 'vue';
import { mailApi } from '@/api';
import { isDesktopShell } from '@/app/platform';
import { useWebmailAccounts } from '@/data/accounts';
import { useMailboxSettings, type ArchiveSettings } from '@/data/mailbox-settings';
import { normalizeApiMessage, useOfflineStore, type MailAttachment, type MailMessage, type OfflineStore } from '@/data/offline';
import { readJson, writeKey } from '@/data/storage';
import type { MailArchive } from './types';
import { useMailArchive } from './use-mail-archive';

export const BACKFILL_FOLDERS = ['inbox', 'sent', 'archive', 'drafts', 'trash', 'spam'] as const;
export const BACKFILL_PAGE_SIZE = 100;
export const BACKFILL_PAUSE_MS = 150;
export const BACKFILL_MARKER_PREFIX = 'velmora.backfillDone:';
/** The mail page starts the backfill this long after it has loaded. */
export const BACKFILL_START_DELAY_MS = 12_000;

type ApiRecord = Record<string, unknown>;
type BackfillFolder = (typeof BACKFILL_FOLDERS)[number];

export interface BackfillState {
  running: boolean;
  done: number;
  total: number;
  /** The folder slug being walked; empty between runs. */
  folder: string;
  completedOnce: boolean;
}

export interface BackfillDoneMarker {
  count: number;
  folderPath: string;
  /** Epoch ms. */
  at: number;
}

export interface BackfillDeps {
  isDesktop(): boolean;
  accountAddress(mailboxId: string): string | undefined;
  archive(mailboxId: string, address: string): MailArchive;
  archiveSettings(mailboxId: string): ArchiveSettings | undefined;
  getFolders(mailboxId: string): Promise<{ folders: ApiRecord[] }>;
  getMessages(mailboxId: string, query: { folder: string; page: number; perPage: number }): Promise<{ messages: ApiRecord[] }>;
  getBody(mailboxId: string, id: string, folder: string): Promise<{ message: ApiRecord }>;
  getRawMessage(mailboxId: string, id: string): Promise<Uint8Array | undefined>;
  offlineStore(mailboxId: string): Pick<OfflineStore, 'available' | 'putMessages' | 'getBody' | 'putBody'>;
  readMarker(key: string): unknown;
  writeMarker(key: string, value: string): void;
  sleep(ms: number): Promise<void>;
  now(): number;
}

export interface ArchiveBackfill {
  state: BackfillState;
  /** Resolves when the worker it started (or none) has ended. */
  start(mailboxId: string): Promise<void>;
  stop(): void;
}

export function readBackfillMarker(value: unknown): BackfillDoneMarker | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.count !== 'number' || typeof record.folderPath !== 'string') return null;
  return { count: record.count, folderPath: record.folderPath, at: typeof record.at === 'number' ? record.at : 0 };
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

function bodyOf(reply: ApiRecord | undefined): { html: string; text: string; attachments: MailAttachment[] } {
  const attachments = Array.isArray(reply?.attachments) ? (reply.attachments as MailAttachment[]) : [];
  return { html: text(reply?.html), text: text(reply?.text), attachments };
}

/** The standard folder an entry of the folder list stands for, if any. */
function backfillFolderOf(entry: ApiRecord): BackfillFolder | null {
  const name = (text(entry.path) || text(entry.name)).toLowerCase().replace(/^\./, '');
  const slug = name === 'junk' ? 'spam' : name;
  return (BACKFILL_FOLDERS as readonly string[]).includes(slug) ? (slug as BackfillFolder) : null;
}

function folderCount(entry: ApiRecord): number {
  for (const value of [entry.totalCount, entry.total]) if (typeof value === 'number' && Number.isFinite(value)) return value;
  return 0;
}

export function createArchiveBackfill(deps: BackfillDeps): ArchiveBackfill {
  const state = reactive<BackfillState>({ running: false, done: 0, total: 0, folder: '', completedOnce: false });
  let worker: Promise<void> | null = null;
  let stopped = false;

  async function run(mailboxId: string): Promise<void> {
    const address = deps.accountAddress(mailboxId);
    if (!address) return;
    const archive = deps.archive(mailboxId, address);
    const settings = deps.archiveSettings(mailboxId);
    if (!archive.available || !settings?.enabled || !settings.folderPath) return;
    const root = settings.folderPath;
    const markerKey = BACKFILL_MARKER_PREFIX + mailboxId;
    const marker = readBackfillMarker(deps.readMarker(markerKey));
    if (marker && marker.folderPath === root) {
      Object.assign(state, { running: false, done: marker.count, total: marker.count, folder: '', completedOnce: true });
      return;
    }

    const archived = await archive.getArchivedIds();
    Object.assign(state, { running: true, done: 0, total: 0, folder: '', completedOnce: false });
    const store = deps.offlineStore(mailboxId);
    const known = new Map<BackfillFolder, number>(BACKFILL_FOLDERS.map((slug) => [slug, 0]));
    const fetched = new Map<BackfillFolder, number>(BACKFILL_FOLDERS.map((slug) => [slug, 0]));
    const updateTotal = () => {
      state.total = BACKFILL_FOLDERS.reduce((sum, slug) => sum + Math.max(known.get(slug) ?? 0, fetched.get(slug) ?? 0), 0);
    };
    try {
      const { folders } = await deps.getFolders(mailboxId);
      for (const entry of Array.isArray(folders) ? folders : []) {
        const slug = backfillFolderOf(entry);
        if (slug) known.set(slug, folderCount(entry));
      }
    } catch {
      // Without counts the total grows with what is fetched.
    }
    updateTotal();

    const fetchBody = async (message: MailMessage, slug: string) => {
      const body = bodyOf((await deps.getBody(mailboxId, message._id, slug)).message);
      if (store.available && (body.html || body.text)) {
        await store.putBody(message._id, body).catch((failure: unknown) => console.warn('[mail/backfill] body cache write failed:', failure));
      }
      return body;
    };

    const handle = async (message: MailMessage, slug: string) => {
      if (archived.has(message._id)) {
        const cached = store.available ? await store.getBody(message._id).catch(() => undefined) : undefined;
        if (store.available && !cached?.html && !cached?.text) {
          await fetchBody(message, slug).catch(() => undefined);
          await deps.sleep(BACKFILL_PAUSE_MS);
        }
        state.done += 1;
        return;
      }
      try {
        const raw = await deps.getRawMessage(mailboxId, message._id);
        const body = await fetchBody(message, slug).catch(() => ({ html: '', text: '' }));
        const outcome = await archive.saveMessage(message, { html: body.html, text: body.text }, raw);
        if (outcome === 'failed') throw new Error(archive.lastError.value ?? 'saveMessage failed');
        archived.add(message._id);
        state.done += 1;
      } catch (failure) {
        console.warn('[mail/backfill] archive failed for', message._id, failure);
      }
      await deps.sleep(BACKFILL_PAUSE_MS);
    };

    for (const slug of BACKFILL_FOLDERS) {
      if (stopped) return;
      state.folder = slug;
      for (let page = 1; ; page += 1) {
        if (stopped) return;
        let records: ApiRecord[];
        try {
          const reply = await deps.getMessages(mailboxId, { folder: slug, page, perPage: BACKFILL_PAGE_SIZE });
          records = Array.isArray(reply?.messages) ? reply.messages : [];
        } catch (failure) {
          console.warn('[mail/backfill] page fetch failed:', slug, page, failure);
          break;
        }
        if (records.length === 0) break;
        fetched.set(slug, (fetched.get(slug) ?? 0) + records.length);
        updateTotal();
        const messages: MailMessage[] = [];
        for (const record of records) {
          try {
            messages.push(normalizeApiMessage(record, slug, mailboxId));
          } catch {
            // A record that cannot be read is left out.
          }
        }
        if (store.available) {
          await store.putMessages(messages).catch((failure: unknown) => console.warn('[mail/backfill] local index write failed:', failure));
        }
        for (const message of messages) {
          if (stopped) return;
          await handle(message, slug);
        }
        if (records.length < BACKFILL_PAGE_SIZE) break;
      }
    }
    state.completedOnce = true;
    deps.writeMarker(markerKey, JSON.stringify({ count: state.done, folderPath: root, at: deps.now() }));
  }

  function start(mailboxId: string): Promise<void> {
    if (!deps.isDesktop() || !mailboxId || worker) return worker ?? Promise.resolve();
    stopped = false;
    const current = run(mailboxId)
      .catch((failure: unknown) => console.warn('[mail/backfill] worker crashed:', failure))
      .finally(() => {
        state.running = false;
        state.folder = '';
        worker = null;
      });
    worker = current;
    return current;
  }

  return {
    state,
    start,
    stop: () => {
      stopped = true;
    },
  };
}

let pageBackfill: ArchiveBackfill | null = null;

/** The page's one backfill, shared by every mailbox. */
export function useArchiveBackfill(): ArchiveBackfill {
  pageBackfill ??= createArchiveBackfill({
    isDesktop: () => isDesktopShell(),
    accountAddress: (mailboxId) => useWebmailAccounts().allAccounts.value.find((account) => account.mailboxId === mailboxId)?.email,
    archive: (mailboxId, address) => useMailArchive(mailboxId, address),
    archiveSettings: (mailboxId) => useMailboxSettings(mailboxId).settings.value.offline?.archive,
    getFolders: (mailboxId) => mailApi.getFolders(mailboxId),
    getMessages: (mailboxId, query) => mailApi.getMessages(mailboxId, query),
    getBody: (mailboxId, id, folder) => mailApi.getMessage(mailboxId, id, folder, undefined, { peek: true }),
    getRawMessage: (mailboxId, id) => mailApi.getRawMessage(mailboxId, id),
    offlineStore: (mailboxId) => useOfflineStore(mailboxId),
    readMarker: (key) => readJson(key),
    writeMarker: (key, value) => writeKey(key, value),
    sleep: (ms) => new Promise((done) => setTimeout(done, ms)),
    now: () => Date.now(),
  });
  return pageBackfill;
}
