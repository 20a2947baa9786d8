// The backfill: walks the standard folders once per archive folder and archives every message
// already on the service. One worker for the whole page; it never interrupts the user.
import { reactive } from 'vue';
import { mailApi } from '@/api';
import { isDesktopShell } from '@/app/platform';
import { onMailboxSignedOut, useWebmailAccounts } from '@/data/accounts';
import { useMailboxSettings, type ArchiveSettings } from '@/data/mailbox-settings';
import { normalizeApiMessage, useOfflineStore, type MailAttachment, type MailMessage, type OfflineStore } from '@/data/offline';
import { readJson, writeKey } from '@/data/storage';
import type { ArchiveSaveOutcome, MailArchive } from './types';
import { useMailArchive } from './use-mail-archive';

export const BACKFILL_FOLDERS = ['inbox', 'sent', 'archive', 'drafts', 'trash', 'spam'] as const;
export const BACKFILL_PAGE_SIZE = 100;
export const BACKFILL_PAUSE_MS = 150;
export const BACKFILL_MARKER_PREFIX = 'velmora.backfillDone:';
/** The mail page starts the backfill this long after it has loaded. */
export const BACKFILL_START_DELAY_MS = 12_000;
/** Tries of one page or one raw copy within a run, with these pauses between them. */
export const BACKFILL_ATTEMPT_PAUSES_MS = [1_000, 4_000] as const;
/** A run that left mail behind runs again after this long, doubled after each such run. */
export const BACKFILL_RETRY_MS = 60_000;
export const BACKFILL_RETRY_MAX_MS = 30 * 60_000;

type ApiRecord = Record<string, unknown>;
type BackfillFolder = (typeof BACKFILL_FOLDERS)[number];

export interface BackfillState {
  running: boolean;
  /** Messages whose own bytes are in the archive. */
  done: number;
  total: number;
  /** The folder slug being walked; empty between runs. */
  folder: string;
  completedOnce: boolean;
  /** Messages the last run could not archive with their own bytes. */
  missing: number;
  /** Folders the last run could not read to their end. */
  unreadFolders: string[];
  /** When the next run starts by itself (epoch ms); 0 when none is due. */
  retryAt: number;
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
  /** The service's own bytes of the message; nothing when they could not be fetched. */
  getRawMessage(mailboxId: string, id: string): Promise<Uint8Array | undefined>;
  offlineStore(mailboxId: string): Pick<OfflineStore, 'available' | 'putMessages' | 'getBody' | 'putBody'>;
  readMarker(key: string): unknown;
  writeMarker(key: string, value: string): void;
  sleep(ms: number): Promise<void>;
  /** Runs `work` once after `ms`; the answer cancels it. */
  schedule(work: () => void, ms: number): () => void;
  now(): number;
}

export interface ArchiveBackfill {
  state: BackfillState;
  /** Resolves when the worker it started (or none) has ended. */
  start(mailboxId: string): Promise<void>;
  /** Stops the run and any retry due; with a mailbox id, only when it is that mailbox's. */
  stop(mailboxId?: string): void;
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

/** How a run ended: every message archived, mail left behind, or broken off by the user or settings. */
type RunEnd = 'complete' | 'incomplete' | 'stopped';

export function createArchiveBackfill(deps: BackfillDeps): ArchiveBackfill {
  const state = reactive<BackfillState>({
    running: false, done: 0, total: 0, folder: '', completedOnce: false, missing: 0, unreadFolders: [], retryAt: 0,
  });
  let worker: Promise<void> | null = null;
  let workerMailbox = '';
  let stopped = false;
  let cancelRetry: (() => void) | null = null;
  let retryMailbox = '';
  let failedRuns = 0;

  /** Tries `attempt` until it gives a value, pausing between tries; null when every try failed. */
  async function withRetries<T>(attempt: () => Promise<T | undefined>): Promise<T | null> {
    for (let tryNumber = 0; ; tryNumber++) {
      try {
        const value = await attempt();
        if (value !== undefined) return value;
      } catch (failure) {
        if (tryNumber >= BACKFILL_ATTEMPT_PAUSES_MS.length) throw failure;
      }
      if (tryNumber >= BACKFILL_ATTEMPT_PAUSES_MS.length || stopped) return null;
      await deps.sleep(BACKFILL_ATTEMPT_PAUSES_MS[tryNumber]);
    }
  }

  async function run(mailboxId: string): Promise<RunEnd> {
    const address = deps.accountAddress(mailboxId);
    if (!address) return 'stopped';
    const archive = deps.archive(mailboxId, address);
    const settings = deps.archiveSettings(mailboxId);
    if (!archive.available || !settings?.enabled || !settings.folderPath) return 'stopped';
    const root = settings.folderPath;
    // Switched off or moved elsewhere meanwhile: this run's work is not the archive's any more.
    const stillWanted = () => {
      const now = deps.archiveSettings(mailboxId);
      return !stopped && Boolean(now?.enabled) && now?.folderPath === root;
    };
    const markerKey = BACKFILL_MARKER_PREFIX + mailboxId;
    const marker = readBackfillMarker(deps.readMarker(markerKey));
    if (marker && marker.folderPath === root) {
      Object.assign(state, { running: false, done: marker.count, total: marker.count, folder: '', completedOnce: true, missing: 0, unreadFolders: [] });
      return 'complete';
    }

    Object.assign(state, { running: true, done: 0, total: 0, folder: '', completedOnce: false, missing: 0, unreadFolders: [] });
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

    /** False when the archive itself failed: the disk or folder refuses, so the run ends. */
    const handle = async (message: MailMessage, slug: string): Promise<boolean> => {
      if (await archive.hasMessage(message._id)) {
        const cached = store.available ? await store.getBody(message._id).catch(() => undefined) : undefined;
        if (store.available && !cached?.html && !cached?.text) {
          await fetchBody(message, slug).catch(() => undefined);
          await deps.sleep(BACKFILL_PAUSE_MS);
        }
        state.done += 1;
        return true;
      }
      let outcome: ArchiveSaveOutcome = 'failed';
      try {
        const raw = await withRetries(() => deps.getRawMessage(mailboxId, message._id)).catch(() => null);
        const body = await fetchBody(message, slug).catch(() => ({ html: '', text: '' }));
        if (!stillWanted()) return true;
        // Without the service's bytes a copy is made from record and body, but the message stays missing.
        outcome = await archive.saveMessage(message, { html: body.html, text: body.text }, raw ?? undefined);
      } catch (failure) {
        console.warn('[mail/backfill] archive failed for', message._id, failure);
      }
      if (outcome === 'saved' || outcome === 'present') state.done += 1;
      else {
        state.missing += 1;
        if (outcome === 'failed') console.warn('[mail/backfill] archive failed for', message._id, archive.lastError.value);
      }
      await deps.sleep(BACKFILL_PAUSE_MS);
      return outcome !== 'failed';
    };

    const walkFolder = async (slug: BackfillFolder): Promise<'read' | 'unread' | 'end'> => {
      for (let page = 1; ; page += 1) {
        if (!stillWanted()) return 'end';
        let records: ApiRecord[];
        try {
          const reply = await withRetries(() => deps.getMessages(mailboxId, { folder: slug, page, perPage: BACKFILL_PAGE_SIZE }));
          if (reply === null) return 'end';
          records = Array.isArray(reply?.messages) ? reply.messages : [];
        } catch (failure) {
          console.warn('[mail/backfill] page fetch failed:', slug, page, failure);
          return 'unread';
        }
        if (records.length === 0) return 'read';
        fetched.set(slug, (fetched.get(slug) ?? 0) + records.length);
        updateTotal();
        const messages: MailMessage[] = [];
        for (const record of records) {
          try {
            messages.push(normalizeApiMessage(record, slug, mailboxId));
          } catch {
            // A record that cannot be read is counted missing: the folder is not done.
            state.missing += 1;
          }
        }
        if (store.available) {
          await store.putMessages(messages).catch((failure: unknown) => console.warn('[mail/backfill] local index write failed:', failure));
        }
        for (const message of messages) {
          if (!stillWanted()) return 'end';
          if (!(await handle(message, slug))) return 'end';
        }
        if (records.length < BACKFILL_PAGE_SIZE) return 'read';
      }
    };

    let walked = 0;
    for (const slug of BACKFILL_FOLDERS) {
      state.folder = slug;
      const outcome = await walkFolder(slug);
      if (outcome === 'unread') state.unreadFolders.push(slug);
      if (outcome === 'end') break;
      walked += 1;
    }
    await archive.flush();
    if (!stillWanted()) return 'stopped';
    // Folders the run did not reach count as unread.
    for (const slug of BACKFILL_FOLDERS.slice(walked)) if (!state.unreadFolders.includes(slug)) state.unreadFolders.push(slug);
    if (state.missing > 0 || state.unreadFolders.length > 0) return 'incomplete';
    state.completedOnce = true;
    deps.writeMarker(markerKey, JSON.stringify({ count: state.done, folderPath: root, at: deps.now() }));
    return 'complete';
  }

  function scheduleRetry(mailboxId: string): void {
    failedRuns += 1;
    const delay = Math.min(BACKFILL_RETRY_MAX_MS, BACKFILL_RETRY_MS * 2 ** (failedRuns - 1));
    state.retryAt = deps.now() + delay;
    retryMailbox = mailboxId;
    cancelRetry = deps.schedule(() => {
      cancelRetry = null;
      state.retryAt = 0;
      void start(mailboxId);
    }, delay);
  }

  function clearRetry(): void {
    cancelRetry?.();
    cancelRetry = null;
    state.retryAt = 0;
  }

  function start(mailboxId: string): Promise<void> {
    if (!deps.isDesktop() || !mailboxId || worker) return worker ?? Promise.resolve();
    stopped = false;
    clearRetry();
    workerMailbox = mailboxId;
    const current = run(mailboxId)
      .catch((failure: unknown): RunEnd => {
        console.warn('[mail/backfill] worker crashed:', failure);
        return 'incomplete';
      })
      .then((end) => {
        state.running = false;
        state.folder = '';
        worker = null;
        workerMailbox = '';
        if (end === 'complete') failedRuns = 0;
        if (end === 'incomplete' && !stopped) scheduleRetry(mailboxId);
      });
    worker = current;
    return current;
  }

  function stop(mailboxId?: string): void {
    const due = cancelRetry ? retryMailbox : '';
    if (mailboxId !== undefined && mailboxId !== workerMailbox && mailboxId !== due) return;
    stopped = true;
    clearRetry();
  }

  return { state, start, stop };
}

let pageBackfill: ArchiveBackfill | null = null;

/** The page's one backfill, shared by every mailbox; a mailbox that signs out takes its run along. */
export function useArchiveBackfill(): ArchiveBackfill {
  if (pageBackfill) return pageBackfill;
  onMailboxSignedOut((mailboxId) => pageBackfill?.stop(mailboxId));
  pageBackfill = createArchiveBackfill({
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
    schedule: (work, ms) => {
      const timer = setTimeout(work, ms);
      return () => clearTimeout(timer);
    },
    now: () => Date.now(),
  });
  return pageBackfill;
}
