// The archive in a folder of the user's disk, through the desktop shell's file commands.
// Operations never throw: a failure is kept in `lastError` and logged.
import { ref } from 'vue';
import type { ArchiveSettings } from '@/data/mailbox-settings';
import type { MailMessage } from '@/data/offline';
import { synthesizeEml } from './eml';
import { emptyFiles, emptyIndex, parseArchiveIndex, serializeArchiveIndex, type ArchiveIndex } from './index-file';
import {
  INDEX_FILE_NAME,
  archiveLocation,
  idFromArchiveFileName,
  isSameOrInside,
  joinPath,
  sanitizeArchiveSegment,
  trimSeparators,
} from './naming';
import type { ArchiveDirEntry, ArchiveFs } from './shell-fs';
import type { ArchiveMessageBody, ArchiveSaveOutcome, MailArchive } from './types';

export const DEFAULT_FOLDER_NAME = 'Velmora Mail';
export const NESTED_MOVE_TEXT = 'moveRoot: the new folder is inside the current archive folder — choose a folder outside it';
// Deeper than any folder the archive makes; stops a walk that a folder link sends in circles.
const MAX_WALK_DEPTH = 8;

export interface DesktopArchiveOptions {
  fs: ArchiveFs;
  accountAddress: string;
  /** The archive settings as they are now. */
  settings: () => ArchiveSettings | undefined;
  now?: () => Date;
}

function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return String(failure);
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
  // The write-through and the backfill share this object: their index updates take turns,
  // so one never writes back an index that misses the other's entry.
  let turn: Promise<unknown> = Promise.resolve();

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
    lastError.value = `${operation}: ${failureMessage(failure)}`;
    console.warn(`[mail/archive] ${operation} failed:`, failure);
  }

  const indexPath = (root: string) => joinPath(root, account, INDEX_FILE_NAME);

  /** Every dated message file below the account folder, by the id part of its name. */
  async function scanFiles(root: string): Promise<Record<string, string>> {
    const files = emptyFiles();
    const walk = async (path: string, relative: string[], depth: number) => {
      if (depth > MAX_WALK_DEPTH) return;
      for (const entry of await fs.readDir(path)) {
        if (entry.name.startsWith('.')) continue;
        if (entry.isDirectory) {
          await walk(joinPath(path, entry.name), [...relative, entry.name], depth + 1);
        } else if (entry.isFile) {
          const id = idFromArchiveFileName(entry.name);
          if (id !== null) files[id] = [...relative, entry.name].join('/');
        }
      }
    };
    const accountFolder = joinPath(root, account);
    if (await fs.exists(accountFolder)) await walk(accountFolder, [account], 0);
    return files;
  }

  /**
   * The index as stored. A missing one is empty. One that is there but cannot be read as an
   * index (cut short, garbled) is `recovered` from the files when asked, so that a write never
   * replaces it with an index that has lost every earlier entry.
   */
  async function readIndex(root: string, recover: boolean): Promise<ArchiveIndex> {
    let text: string;
    try {
      text = await fs.readText(indexPath(root));
    } catch {
      if (!recover || !(await fs.exists(indexPath(root)))) return emptyIndex();
      text = '';
    }
    const parsed = parseArchiveIndex(text);
    if (parsed || !recover) return parsed ?? emptyIndex();
    console.warn('[mail/archive] the index could not be read; it is made again from the files');
    return { files: await scanFiles(root), updatedAt: '' };
  }

  async function writeIndex(root: string, files: Record<string, string>): Promise<void> {
    await fs.mkdir(joinPath(root, account));
    await fs.write(indexPath(root), serializeArchiveIndex(files, now().toISOString()));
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

  async function hasMessage(id: string): Promise<boolean> {
    const root = activeRoot();
    if (!root) return false;
    try {
      return Object.hasOwn((await readIndex(root, false)).files, id);
    } catch {
      return false;
    }
  }

  async function getArchivedIds(): Promise<Set<string>> {
    const root = activeRoot();
    if (!root) return new Set();
    try {
      return new Set(Object.keys((await readIndex(root, true)).files));
    } catch {
      return new Set();
    }
  }

  function saveMessage(message: MailMessage, body: ArchiveMessageBody, raw?: string | Uint8Array): Promise<ArchiveSaveOutcome> {
    const root = activeRoot();
    const hasRaw = raw !== undefined && raw.length > 0;
    if (!root || (!hasRaw && !body?.html && !body?.text)) return Promise.resolve('skipped');
    return exclusive(async (): Promise<ArchiveSaveOutcome> => {
      try {
        const index = await readIndex(root, true);
        if (Object.hasOwn(index.files, message._id)) return 'present';
        const location = archiveLocation(accountAddress, message, now());
        const folder = joinPath(root, ...location.folder);
        await fs.mkdir(folder);
        const path = joinPath(folder, location.fileName);
        const existed = await fs.exists(path);
        if (!existed) {
          const content = hasRaw ? raw : synthesizeEml(message, body, now());
          if (isBlank(content)) return 'skipped';
          // A write cut short leaves only the temporary file, which the next attempt replaces.
          await fs.write(`${path}.tmp`, content);
          await fs.rename(`${path}.tmp`, path);
        }
        index.files[message._id] = location.relativePath;
        await writeIndex(root, index.files);
        lastError.value = null;
        return existed ? 'present' : 'saved';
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
        await writeIndex(root, await scanFiles(root));
        lastError.value = null;
        return true;
      } catch (failure) {
        fail('rebuildIndex', failure);
        return false;
      }
    });
  }

  async function copyTree(entry: ArchiveDirEntry, from: string, to: string): Promise<void> {
    if (!entry.isDirectory) {
      await fs.copyFile(from, to);
      return;
    }
    await fs.mkdir(to);
    for (const child of await fs.readDir(from)) {
      await copyTree(child, joinPath(from, child.name), joinPath(to, child.name));
    }
  }

  function moveRoot(fromPath: string, toPath: string): Promise<boolean> {
    return exclusive(async () => {
      if (!fromPath || !toPath) return true;
      const from = trimSeparators(fromPath);
      const to = trimSeparators(toPath);
      // The same folder, however its separators are written: nothing to move.
      if (isSameOrInside(from, to) && isSameOrInside(to, from)) return true;
      if (isSameOrInside(from, to)) {
        lastError.value = NESTED_MOVE_TEXT;
        return false;
      }
      try {
        await fs.mkdir(to);
        let entries: ArchiveDirEntry[];
        try {
          entries = await fs.readDir(from);
        } catch {
          lastError.value = null;
          return true;
        }
        for (const entry of entries) {
          if (entry.name.startsWith('.')) continue;
          const source = joinPath(from, entry.name);
          const target = joinPath(to, entry.name);
          if (await fs.exists(target)) continue;
          try {
            await fs.rename(source, target);
          } catch {
            // Another disk: copy, then let the old copy go.
            await copyTree(entry, source, target);
            await fs.remove(source, true).catch(() => undefined);
          }
        }
        lastError.value = null;
        return true;
      } catch (failure) {
        fail('moveRoot', failure);
        return false;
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
    rebuildIndex,
    moveRoot,
  };
}
