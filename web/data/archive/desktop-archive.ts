// The archive in a folder of the user's disk, through the desktop shell's file commands.
// Operations never throw: a failure is kept in `lastError` and logged.
import { ref } from 'vue';
import type { ArchiveSettings } from '@/data/mailbox-settings';
import type { MailMessage } from '@/data/offline';
import { isSynthesizedEml, synthesizeEml } from './eml';
import { emptyIndex, parseArchiveIndex, serializeArchiveIndex, type ArchiveIndex } from './index-file';
import { MemoryIndex } from './memory-index';
import { accountFolderIn, createArchiveMover, emptyMoveReport, type ArchiveMoveReport } from './move-root';
import {
  INDEX_FILE_NAME,
  archiveKey,
  archiveLocation,
  idFromArchiveFileName,
  isSameOrInside,
  joinPath,
  sanitizeArchiveSegment,
  trimSeparators,
} from './naming';
import type { ArchiveFs } from './shell-fs';
import type { ArchiveMessageBody, ArchiveSaveOutcome, MailArchive } from './types';
import { failureMessage } from '@/ui/toast/failure-message';

export const DEFAULT_FOLDER_NAME = 'Velmora Mail';
export const NESTED_MOVE_TEXT = 'moveRoot: the new folder is inside the current archive folder — choose a folder outside it';
// Deeper than any folder the archive makes; stops a walk that a folder link sends in circles.
const MAX_WALK_DEPTH = 8;
/** The index is written once this many changes wait, or this share of its size, whichever is more. */
export const INDEX_BATCH_MIN = 50;
const INDEX_BATCH_SHARE = 0.1;
/** A quiet archive writes what waits after this long. */
export const INDEX_IDLE_WRITE_MS = 2_000;
// Enough names for any run of messages that share a second and a cleaned id.
const MAX_NAME_COPIES = 1_000;

export interface DesktopArchiveOptions {
  fs: ArchiveFs;
  accountAddress: string;
  /** The archive settings as they are now. */
  settings: () => ArchiveSettings | undefined;
  now?: () => Date;
}

function isBlank(content: string | Uint8Array): boolean {
  if (typeof content === 'string') return content.trim() === '';
  return content.every((byte) => byte === 0x20 || byte === 0x09 || byte === 0x0a || byte === 0x0d);
}

export function createDesktopArchive(options: DesktopArchiveOptions): MailArchive {
  const { fs, accountAddress } = options;
  const now = options.now ?? (() => new Date());
  const lastError = ref<string | null>(null);
  const account = sanitizeArchiveSegment(accountAddress);
  const mover = createArchiveMover(fs);
  // The write-through and the backfill share this object: their updates take turns.
  let turn: Promise<unknown> = Promise.resolve();
  // The index of the root in use, and the folders made below it during this run.
  let loaded: { root: string; index: MemoryIndex; folders: Set<string> } | null = null;
  let idleWrite: ReturnType<typeof setTimeout> | undefined;
  // The index text this object last wrote, by root: a file that still reads so has no other writer's entries.
  const lastWritten = new Map<string, string>();

  function exclusive<T>(work: () => Promise<T>): Promise<T> {
    const run = turn.then(work, work);
    turn = run.catch(() => undefined);
    return run;
  }

  function activeRoot(): string | null {
    const settings = options.settings();
    return settings?.enabled && settings.folderPath ? settings.folderPath : null;
  }

  function fail(operation: string, failure: unknown): void {
    lastError.value = `${operation}: ${failureMessage(failure, String(failure))}`;
    console.warn(`[mail/archive] ${operation} failed:`, failure);
  }

  const indexPath = (root: string) => joinPath(root, account, INDEX_FILE_NAME);

  /** Whether a message file on disk is only a copy made from record and body. */
  async function fileIsSynthesized(path: string): Promise<boolean> {
    return isSynthesizedEml(await fs.readBytes(path));
  }

  /** Every dated message file below the account folder, by the key its name carries, of the kind it says it is. */
  async function scanFiles(root: string): Promise<ArchiveIndex> {
    const index = emptyIndex();
    const walk = async (path: string, relative: string[], depth: number) => {
      if (depth > MAX_WALK_DEPTH) return;
      for (const entry of await fs.readDir(path)) {
        if (entry.name.startsWith('.')) continue;
        if (entry.isDirectory) {
          await walk(joinPath(path, entry.name), [...relative, entry.name], depth + 1);
        } else if (entry.isFile) {
          const id = idFromArchiveFileName(entry.name);
          if (id === null) continue;
          const relativePath = [...relative, entry.name].join('/');
          if (await fileIsSynthesized(joinPath(path, entry.name))) index.synthesized[id] = relativePath;
          else index.files[id] = relativePath;
        }
      }
    };
    const accountFolder = joinPath(root, account);
    if (await fs.exists(accountFolder)) await walk(accountFolder, [account], 0);
    return index;
  }

  /** The index as stored; one that is missing or cannot be read is made again from the files. */
  async function readIndex(root: string): Promise<ArchiveIndex> {
    let text: string | null = null;
    try {
      text = await fs.readText(indexPath(root));
    } catch {
      // Missing or unreadable: the files say what is there.
    }
    const parsed = text === null ? null : parseArchiveIndex(text);
    if (parsed) return parsed;
    if (text !== null) console.warn('[mail/archive] the index could not be read; it is made again from the files');
    return scanFiles(root);
  }

  async function writeIndex(root: string, index: MemoryIndex): Promise<void> {
    // Another window on the same profile may have written the file since: its entries are kept.
    const onDisk = await fs.readText(indexPath(root)).catch(() => null);
    if (onDisk !== null && onDisk !== lastWritten.get(root)) {
      const other = parseArchiveIndex(onDisk);
      if (other) index.absorb(other);
    }
    const { files, synthesized } = index.toIndex();
    index.pending = 0;
    await fs.mkdir(joinPath(root, account));
    const text = serializeArchiveIndex(files, now().toISOString(), synthesized);
    // The shell writes beside the file and renames it into place: a reader never sees half an index.
    await fs.write(indexPath(root), text);
    lastWritten.set(root, text);
  }

  async function flushLoaded(): Promise<void> {
    clearTimeout(idleWrite);
    if (loaded && loaded.index.pending > 0) await writeIndex(loaded.root, loaded.index);
  }

  function flush(): Promise<void> {
    return exclusive(async () => {
      try {
        await flushLoaded();
      } catch (failure) {
        fail('saveMessage', failure);
      }
    });
  }

  async function indexFor(root: string): Promise<MemoryIndex> {
    if (loaded?.root === root) return loaded.index;
    await flushLoaded().catch((failure: unknown) => fail('saveMessage', failure));
    loaded = { root, index: new MemoryIndex(await readIndex(root)), folders: new Set() };
    return loaded.index;
  }

  /** Writes in batches that grow with the index, so writing it stays a small share of the work. */
  async function noteChange(root: string, index: MemoryIndex): Promise<void> {
    if (index.pending >= Math.max(INDEX_BATCH_MIN, index.size * INDEX_BATCH_SHARE)) {
      await writeIndex(root, index);
      return;
    }
    clearTimeout(idleWrite);
    idleWrite = setTimeout(() => void flush(), INDEX_IDLE_WRITE_MS);
  }

  async function makeFolder(path: string): Promise<void> {
    if (loaded?.folders.has(path)) return;
    await fs.mkdir(path);
    loaded?.folders.add(path);
  }

  async function pickFolder(): Promise<string | null> {
    try {
      return await fs.pickFolder();
    } catch (failure) {
      console.warn('[mail/archive] folder picker unavailable:', failure);
      return null;
    }
  }

  async function defaultFolder(): Promise<string | null> {
    try {
      const documents = trimSeparators(await fs.documentsFolder());
      return documents ? `${documents}/${DEFAULT_FOLDER_NAME}` : null;
    } catch {
      return null;
    }
  }

  function hasMessage(id: string): Promise<boolean> {
    const root = activeRoot();
    if (!root) return Promise.resolve(false);
    return exclusive(async () => {
      try {
        return (await indexFor(root)).archivedKey(id) !== undefined;
      } catch {
        return false;
      }
    });
  }

  function getArchivedIds(): Promise<Set<string>> {
    const root = activeRoot();
    if (!root) return Promise.resolve(new Set<string>());
    return exclusive(async () => {
      try {
        return (await indexFor(root)).archivedKeys();
      } catch {
        return new Set<string>();
      }
    });
  }

  /** The message's place: its own name, or the next free one when another message holds that name. */
  function placeFor(index: MemoryIndex, key: string, message: MailMessage) {
    for (let copy = 1; copy <= MAX_NAME_COPIES; copy++) {
      const location = archiveLocation(accountAddress, message, now(), copy);
      const owner = index.ownerOf(location.relativePath);
      if (owner === undefined || owner === key) return location;
    }
    throw new Error(`no free file name for ${message._id}`);
  }

  function saveMessage(message: MailMessage, body: ArchiveMessageBody, raw?: string | Uint8Array): Promise<ArchiveSaveOutcome> {
    const root = activeRoot();
    const hasRaw = raw !== undefined && raw.length > 0;
    if (!root || (!hasRaw && !body?.html && !body?.text)) return Promise.resolve('skipped');
    return exclusive(async (): Promise<ArchiveSaveOutcome> => {
      try {
        const index = await indexFor(root);
        if (index.archivedKey(message._id) !== undefined) return 'present';
        const key = archiveKey(message._id);
        const madeEarlier = index.synthesizedPath(message._id);
        if (madeEarlier !== undefined && !hasRaw) return 'synthesized';
        // A copy made from record and body is replaced where it lies once the real bytes come.
        const relativePath = madeEarlier ?? placeFor(index, key, message).relativePath;
        const path = joinPath(root, relativePath);
        await makeFolder(joinPath(root, ...relativePath.split('/').slice(0, -1)));
        // A file of this name that no other message holds is this message's, written by an
        // earlier run whose index entry was not written yet (the program quit first); its own
        // header says whether it is the real copy.
        const onDisk = madeEarlier === undefined && (await fs.exists(path));
        const madeOnDisk = onDisk && (await fileIsSynthesized(path));
        const existed = onDisk && !(madeOnDisk && hasRaw);
        if (madeOnDisk && !hasRaw) {
          index.record(key, relativePath, true);
          await noteChange(root, index);
          return 'synthesized';
        }
        if (!existed) {
          const content = hasRaw ? raw : synthesizeEml(message, body, now());
          if (isBlank(content)) return 'skipped';
          // A write cut short leaves only the temporary file, which the next attempt replaces.
          await fs.write(`${path}.tmp`, content);
          await fs.rename(`${path}.tmp`, path);
        }
        const synthesized = !hasRaw && !existed;
        index.record(key, relativePath, synthesized);
        await noteChange(root, index);
        lastError.value = null;
        if (existed) return 'present';
        return synthesized ? 'synthesized' : 'saved';
      } catch (failure) {
        fail('saveMessage', failure);
        return 'failed';
      }
    });
  }

  function rebuildIndex(): Promise<boolean> {
    return exclusive(async () => {
      const root = activeRoot();
      try {
        if (!root) throw new Error('no archive folder is set');
        clearTimeout(idleWrite);
        const index = new MemoryIndex(await scanFiles(root));
        loaded = { root, index, folders: new Set() };
        await writeIndex(root, index);
        lastError.value = null;
        return true;
      } catch (failure) {
        fail('rebuildIndex', failure);
        return false;
      }
    });
  }

  function moveRoot(fromPath: string, toPath: string): Promise<ArchiveMoveReport> {
    return exclusive(async () => {
      if (!fromPath || !toPath) return emptyMoveReport();
      const from = trimSeparators(fromPath);
      const to = trimSeparators(toPath);
      // The same folder, however its separators are written: nothing to move.
      if (isSameOrInside(from, to) && isSameOrInside(to, from)) return emptyMoveReport();
      if (isSameOrInside(from, to)) {
        lastError.value = NESTED_MOVE_TEXT;
        return { ...emptyMoveReport(), complete: false };
      }
      try {
        await flushLoaded();
        loaded = null;
        const own = await accountFolderIn(fs, from, account);
        if (own.unreadable !== undefined) {
          lastError.value = `moveRoot: the current archive folder cannot be read: ${own.unreadable}`;
          return { ...emptyMoveReport(), complete: false, unreadable: own.unreadable };
        }
        const report = await mover.move(from, to, own.folders);
        if (report.complete) lastError.value = null;
        else lastError.value = `moveRoot: ${report.notMoved.length} files could not be moved: ${report.notMoved[0].path}: ${report.notMoved[0].reason}`;
        return report;
      } catch (failure) {
        fail('moveRoot', failure);
        return { ...emptyMoveReport(), complete: false };
      }
    });
  }

  return {
    available: true,
    lastError,
    pickFolder,
    defaultFolder,
    hasMessage,
    getArchivedIds,
    saveMessage,
    flush,
    rebuildIndex,
    moveRoot,
  };
}
