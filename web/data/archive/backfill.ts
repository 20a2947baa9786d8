// The backfill: walks every folder of the account and archives every message the service holds.
// Paging is not stable while mail comes and goes (a message removed above a page boundary pulls
// the next one onto a page already read), so each folder is walked again until a pass finds
// nothing new, and the archive is called complete only when it holds every key the service
// listed. After that, catch-up runs keep new mail archived. One worker for the whole page; it
// never interrupts the user.
import { reactive } from 'vue';
import { mailApi } from '@/api';
import { isDesktopShell } from '@/app/platform';
import { onMailboxSignedOut, useWebmailAccounts } from '@/data/accounts';
import { useMailboxSettings, type ArchiveSettings } from '@/data/mailbox-settings';
import { folderSlugOf, normalizeApiMessage, resolveOfflineMode, useOfflineStore, type MailAttachment, type MailMessage, type OfflineStore } from '@/data/offline';
import { readJson, removeKey, writeKey } from '@/data/storage';
import type { ArchiveSaveOutcome, MailArchive } from './types';
import { archiveKey } from './naming';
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
/** After a complete run, the next one that looks for mail not archived yet (the poll covers the inbox meanwhile). */
export const BACKFILL_CATCH_UP_MS = 60 * 60_000;
/** Passes over one folder before it counts as unsettled for this run (mail keeps moving). */
export const BACKFILL_MAX_PASSES = 4;

type ApiRecord = Record<string, unknown>;

/** One folder to walk: the slug its messages are filed under and the name the service is asked with. */
interface WalkFolder {
  slug: string;
  request: string;
  /** The folder list's count; 0 when unknown. */
  count: number;
}

/**
 * `full` walks every folder until it is settled; `new-mail` only reads the inbox from its newest
 * end until a page holds nothing new (what the poll asks for after it has seen mail arrive).
 */
export type BackfillMode = 'full' | 'new-mail';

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
  removeMarker(key: string): void;
  sleep(ms: number): Promise<void>;
  /** Runs `work` once after `ms`; the answer cancels it. */
  schedule(work: () => void, ms: number): () => void;
  now(): number;
}

export interface ArchiveBackfill {
  state: BackfillState;
  /** Resolves when the worker it started (or the one running) has ended. */
  start(mailboxId: string, mode?: BackfillMode): Promise<void>;
  /**
   * Plans a full run after `ms`. A run started before then (the panel's "Download all", the
   * first-run wizard) takes its place, so a finished walk is not repeated straight away. The
   * answer drops the plan while it is still the one pending.
   */
  startLater(mailboxId: string, ms: number): () => void;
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

/** The standard folders first, in their order, then every other folder the service lists. */
function foldersToWalk(entries: ApiRecord[]): WalkFolder[] {
  const walk: WalkFolder[] = BACKFILL_FOLDERS.map((slug) => ({ slug, request: slug, count: 0 }));
  for (const entry of entries) {
    const name = text(entry.path) || text(entry.name);
    const slug = folderSlugOf(name);
    if (!slug) continue;
    const known = walk.find((folder) => folder.slug === slug);
    if (known) known.count = folderCount(entry);
    else walk.push({ slug, request: name, count: folderCount(entry) });
  }
  return walk;
}

function folderCount(entry: ApiRecord): number {
  for (const value of [entry.totalCount, entry.total]) if (typeof value === 'number' && Number.isFinite(value)) return value;
  return 0;
}

/** How a run ended: every message archived, mail left behind, or broken off by the user or settings. */
type RunEnd = 'complete' | 'incomplete' | 'stopped';

/** What became of one listed message. */
type Handled = 'had' | 'saved' | 'missing' | 'archive-failed';

export function createArchiveBackfill(deps: BackfillDeps): ArchiveBackfill {
  const state = reactive<BackfillState>({
    running: false, done: 0, total: 0, folder: '', completedOnce: false, missing: 0, unreadFolders: [], retryAt: 0,
  });
  let worker: Promise<void> | null = null;
  let workerMailbox = '';
  let stopped = false;
  let cancelNext: (() => void) | null = null;
  let nextMailbox = '';
  let failedRuns = 0;
  // A full run asked for while a new-mail check runs starts when that check ends.
  let fullRunAfter = '';
  let workerMode: BackfillMode = 'full';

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

  async function run(mailboxId: string, mode: BackfillMode): Promise<RunEnd> {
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
    const full = mode === 'full';
    // A new-mail check runs quietly: what the panel shows stays that of the last full run.
    const progress = full ? state : reactive({ ...state });
    if (full) Object.assign(state, { running: true, done: 0, total: 0, folder: '', completedOnce: false, missing: 0, unreadFolders: [] });

    const store = deps.offlineStore(mailboxId);
    let folders = foldersToWalk([]);
    let foldersListed = true;
    if (full) {
      try {
        const { folders: entries } = await deps.getFolders(mailboxId);
        folders = foldersToWalk(Array.isArray(entries) ? entries : []);
      } catch {
        // Without the list the custom folders are unknown: the standard ones are walked, and the
        // run cannot be complete.
        foldersListed = false;
      }
    } else {
      // New mail is delivered to the inbox; what lands elsewhere waits for the next full run.
      folders = folders.filter((folder) => folder.slug === 'inbox');
    }
    const listedCount = new Map<string, number>();
    const updateTotal = () => {
      progress.total = folders.reduce((sum, folder) => sum + Math.max(folder.count, listedCount.get(folder.slug) ?? 0), 0);
    };
    updateTotal();
    // Every key the service listed in this run, and those counted as done.
    const listed = new Set<string>();
    const counted = new Set<string>();

    const fetchBody = async (message: MailMessage, folder: WalkFolder) => {
      const body = bodyOf((await deps.getBody(mailboxId, message._id, folder.request)).message);
      if (store.available && (body.html || body.text)) {
        await store.putBody(message._id, body).catch((failure: unknown) => console.warn('[mail/backfill] body cache write failed:', failure));
      }
      return body;
    };

    const countDone = (key: string) => {
      if (counted.has(key)) return;
      counted.add(key);
      progress.done += 1;
    };

    const handle = async (message: MailMessage, folder: WalkFolder): Promise<Handled> => {
      const key = archiveKey(message._id);
      if (await archive.hasMessage(message._id)) {
        if (full && !counted.has(key)) {
          const cached = store.available ? await store.getBody(message._id).catch(() => undefined) : undefined;
          if (store.available && !cached?.html && !cached?.text) {
            await fetchBody(message, folder).catch(() => undefined);
            await deps.sleep(BACKFILL_PAUSE_MS);
          }
        }
        countDone(key);
        return 'had';
      }
      let outcome: ArchiveSaveOutcome = 'failed';
      try {
        const raw = await withRetries(() => deps.getRawMessage(mailboxId, message._id)).catch(() => null);
        const body = await fetchBody(message, folder).catch(() => ({ html: '', text: '' }));
        if (!stillWanted()) return 'missing';
        // Without the service's bytes a copy is made from record and body, but the message stays missing.
        outcome = await archive.saveMessage(message, { html: body.html, text: body.text }, raw ?? undefined);
      } catch (failure) {
        console.warn('[mail/backfill] archive failed for', message._id, failure);
      }
      await deps.sleep(BACKFILL_PAUSE_MS);
      if (outcome === 'saved' || outcome === 'present') {
        countDone(key);
        return 'saved';
      }
      if (outcome === 'failed') console.warn('[mail/backfill] archive failed for', message._id, archive.lastError.value);
      return outcome === 'failed' ? 'archive-failed' : 'missing';
    };

    // Records the run could not read: the folder they are in is not done.
    let unreadable = 0;
    type Pass = { end: 'read' | 'unread' | 'end'; seen: Set<string>; saved: number; missing: number; total?: number };

    /** One walk over the folder's pages; a new-mail check stops at the first page with nothing new. */
    const walkPass = async (folder: WalkFolder): Promise<Pass> => {
      const pass: Pass = { end: 'read', seen: new Set(), saved: 0, missing: 0 };
      for (let page = 1; ; page += 1) {
        if (!stillWanted()) return { ...pass, end: 'end' };
        let reply: { messages: ApiRecord[]; pagination?: unknown } | null;
        try {
          reply = await withRetries(() => deps.getMessages(mailboxId, { folder: folder.request, page, perPage: BACKFILL_PAGE_SIZE }));
        } catch (failure) {
          console.warn('[mail/backfill] page fetch failed:', folder.slug, page, failure);
          return { ...pass, end: 'unread' };
        }
        if (reply === null) return { ...pass, end: 'end' };
        const records = Array.isArray(reply?.messages) ? reply.messages : [];
        const pagination = reply?.pagination as { total?: unknown } | undefined;
        if (typeof pagination?.total === 'number') pass.total = pagination.total;
        if (records.length === 0) return pass;
        const messages: MailMessage[] = [];
        for (const record of records) {
          try {
            messages.push(normalizeApiMessage(record, folder.slug, mailboxId));
          } catch {
            unreadable += 1;
            pass.missing += 1;
          }
        }
        if (store.available) {
          await store.putMessages(messages).catch((failure: unknown) => console.warn('[mail/backfill] local index write failed:', failure));
        }
        let newOnPage = 0;
        for (const message of messages) {
          if (!stillWanted()) return { ...pass, end: 'end' };
          const key = archiveKey(message._id);
          pass.seen.add(key);
          listed.add(key);
          const handled = await handle(message, folder);
          if (handled !== 'had') newOnPage += 1;
          if (handled === 'saved') pass.saved += 1;
          if (handled === 'missing') pass.missing += 1;
          if (handled === 'archive-failed') return { ...pass, missing: pass.missing + 1, end: 'end' };
        }
        listedCount.set(folder.slug, Math.max(listedCount.get(folder.slug) ?? 0, pass.seen.size));
        updateTotal();
        if (!full && newOnPage === 0) return pass;
        if (records.length < BACKFILL_PAGE_SIZE) return pass;
      }
    };

    /**
     * Walks the folder until a pass saves nothing and sees at least as many keys as the folder
     * holds at its end; a pass that saved something may have missed mail that moved meanwhile.
     */
    const walkFolder = async (folder: WalkFolder): Promise<'read' | 'unread' | 'end'> => {
      for (let passNumber = 1; ; passNumber += 1) {
        const pass = await walkPass(folder);
        if (pass.end !== 'read' || !full) return pass.end;
        const settled = pass.saved === 0 && (pass.total === undefined || pass.seen.size >= pass.total);
        // Mail that cannot be archived now stays missing however often the folder is walked.
        if (settled || pass.missing > 0) return 'read';
        if (passNumber >= BACKFILL_MAX_PASSES) return 'unread';
      }
    };

    let walked = 0;
    const unreadFolders: string[] = [];
    for (const folder of folders) {
      progress.folder = folder.slug;
      const outcome = await walkFolder(folder);
      if (outcome === 'unread') unreadFolders.push(folder.slug);
      if (outcome === 'end') break;
      walked += 1;
    }
    await archive.flush();
    if (!stillWanted()) return 'stopped';
    // Folders the run did not reach count as unread.
    for (const folder of folders.slice(walked)) if (!unreadFolders.includes(folder.slug)) unreadFolders.push(folder.slug);
    // The archive is complete only when it holds every key the service listed.
    let missing = unreadable;
    for (const key of listed) if (!counted.has(key) && !(await archive.hasMessage(key))) missing += 1;
    const complete = foldersListed && missing === 0 && unreadFolders.length === 0;
    if (!full) {
      if (complete) return 'complete';
      // Mail the check could not archive: the archive is not complete until a full run says so.
      state.completedOnce = false;
      deps.removeMarker(markerKey);
      return 'incomplete';
    }
    Object.assign(state, { missing, unreadFolders });
    if (!complete) {
      deps.removeMarker(markerKey);
      return 'incomplete';
    }
    state.completedOnce = true;
    deps.writeMarker(markerKey, JSON.stringify({ count: state.done, folderPath: root, at: deps.now() }));
    return 'complete';
  }

  function planNext(mailboxId: string, delay: number, retry: boolean): void {
    cancelNext?.();
    state.retryAt = retry ? deps.now() + delay : 0;
    nextMailbox = mailboxId;
    cancelNext = deps.schedule(() => {
      cancelNext = null;
      state.retryAt = 0;
      void start(mailboxId);
    }, delay);
  }

  function clearNext(): void {
    cancelNext?.();
    cancelNext = null;
    state.retryAt = 0;
  }

  function start(mailboxId: string, mode: BackfillMode = 'full'): Promise<void> {
    if (!deps.isDesktop() || !mailboxId) return worker ?? Promise.resolve();
    if (worker) {
      if (mode === 'full' && workerMode === 'new-mail') fullRunAfter = mailboxId;
      return worker;
    }
    stopped = false;
    if (mode === 'full') clearNext();
    workerMailbox = mailboxId;
    workerMode = mode;
    const current = run(mailboxId, mode)
      .catch((failure: unknown): RunEnd => {
        console.warn('[mail/backfill] worker crashed:', failure);
        return 'incomplete';
      })
      .then(async (end) => {
        if (mode === 'full') {
          state.running = false;
          state.folder = '';
        }
        worker = null;
        workerMailbox = '';
        if (!stopped && end === 'complete' && mode === 'full') {
          failedRuns = 0;
          planNext(mailboxId, BACKFILL_CATCH_UP_MS, false);
        }
        if (!stopped && end === 'incomplete') {
          failedRuns += 1;
          planNext(mailboxId, Math.min(BACKFILL_RETRY_MAX_MS, BACKFILL_RETRY_MS * 2 ** (failedRuns - 1)), true);
        }
        const after = fullRunAfter;
        fullRunAfter = '';
        if (after && !stopped) await start(after);
      });
    worker = current;
    return current;
  }

  function startLater(mailboxId: string, ms: number): () => void {
    planNext(mailboxId, ms, false);
    const planned = cancelNext;
    return () => {
      if (cancelNext === planned) clearNext();
    };
  }

  function stop(mailboxId?: string): void {
    const due = cancelNext ? nextMailbox : '';
    if (mailboxId !== undefined && mailboxId !== workerMailbox && mailboxId !== due && mailboxId !== fullRunAfter) return;
    stopped = true;
    fullRunAfter = '';
    clearNext();
  }

  return { state, start, startLater, stop };
}

const NO_OFFLINE_COPY: Pick<OfflineStore, 'available' | 'putMessages' | 'getBody' | 'putBody'> = {
  available: false,
  putMessages: async () => {},
  getBody: async () => undefined,
  putBody: async () => {},
};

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
    // With offline reading off nothing is kept in the offline copy; the archive goes on without it.
    offlineStore: (mailboxId) =>
      resolveOfflineMode(useMailboxSettings(mailboxId).settings.value.offline) === 'online-only' ? NO_OFFLINE_COPY : useOfflineStore(mailboxId),
    readMarker: (key) => readJson(key),
    writeMarker: (key, value) => writeKey(key, value),
    removeMarker: (key) => removeKey(key),
    sleep: (ms) => new Promise((done) => setTimeout(done, ms)),
    schedule: (work, ms) => {
      const timer = setTimeout(work, ms);
      return () => clearTimeout(timer);
    },
    now: () => Date.now(),
  });
  return pageBackfill;
}
