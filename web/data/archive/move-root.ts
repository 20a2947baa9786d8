// Moves one account's archive to another folder: only that account's folder leaves the old
// folder; other accounts' archives and whatever else the user keeps there stay. Within one disk a folder
// is renamed; across disks each file is copied beside its target, compared byte for byte, put in
// place and only then removed from the old folder, so an interrupted move loses nothing and a
// second run finishes it.
import { INDEX_FILE_NAME, joinPath } from './naming';
import { emptyFiles, parseArchiveIndex, serializeArchiveIndex } from './index-file';
import type { ArchiveDirEntry, ArchiveFs } from './shell-fs';
import { failureMessage } from '@/ui/toast/failure-message';

export interface ArchiveMoveReport {
  /** True when nothing of the archive is left in the old folder. */
  complete: boolean;
  /** Files that went from the old folder to the new one. */
  moved: number;
  /** Files the new folder already held with the same bytes; their old copies are gone. */
  alreadyThere: number;
  /** Files left in the old folder (relative to it), with why. */
  notMoved: { path: string; reason: string }[];
  /** Why the old folder could not be read (refused, unmounted, gone); nothing was moved then. */
  unreadable?: string;
}

export const emptyMoveReport = (): ArchiveMoveReport => ({ complete: true, moved: 0, alreadyThere: 0, notMoved: [] });

/** Where a copy waits until it has been compared with its source. */
const COPY_SUFFIX = '.velmora-move';
// Deeper than any folder the archive makes; stops a walk that a folder link sends in circles.
const MAX_DEPTH = 8;


function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.byteLength !== b.byteLength) return false;
  for (let i = 0; i < a.byteLength; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * The account's own folder below the root, when there is one. A root that cannot be listed is
 * no empty archive: it may be a disk that is not mounted or a folder the shell no longer admits.
 */
export async function accountFolderIn(fs: ArchiveFs, root: string, account: string): Promise<{ folders: string[]; unreadable?: string }> {
  let entries: ArchiveDirEntry[];
  try {
    entries = await fs.readDir(root);
  } catch (failure) {
    return { folders: [], unreadable: failureMessage(failure, String(failure)) };
  }
  return { folders: entries.some((entry) => entry.isDirectory && entry.name === account) ? [account] : [] };
}

export function createArchiveMover(fs: ArchiveFs) {
  let report = emptyMoveReport();

  async function countFiles(path: string, depth = 0): Promise<number> {
    if (depth > MAX_DEPTH) return 0;
    let count = 0;
    for (const entry of await fs.readDir(path)) {
      if (entry.isDirectory) count += await countFiles(joinPath(path, entry.name), depth + 1);
      else if (entry.isFile && !entry.name.endsWith(COPY_SUFFIX)) count += 1;
    }
    return count;
  }

  async function moveFile(source: string, target: string, relative: string): Promise<void> {
    try {
      if (await fs.exists(target)) {
        if (sameBytes(await fs.readBytes(source), await fs.readBytes(target))) {
          await fs.remove(source);
          report.alreadyThere += 1;
        } else {
          report.notMoved.push({ path: relative, reason: 'a different file of this name is already in the new folder' });
        }
        return;
      }
      try {
        await fs.rename(source, target);
        report.moved += 1;
        return;
      } catch {
        // Another disk: copy, compare, then let the old copy go.
      }
      const copy = target + COPY_SUFFIX;
      await fs.copyFile(source, copy);
      if (!sameBytes(await fs.readBytes(source), await fs.readBytes(copy))) {
        await fs.remove(copy).catch(() => undefined);
        throw new Error('the copy differs from the original');
      }
      await fs.rename(copy, target);
      await fs.remove(source);
      report.moved += 1;
    } catch (failure) {
      report.notMoved.push({ path: relative, reason: failureMessage(failure, String(failure)) });
    }
  }

  /** The index of an account folder that the new folder already had: both lists are kept. */
  async function mergeIndex(source: string, target: string, relative: string): Promise<void> {
    try {
      const ours = parseArchiveIndex(await fs.readText(source));
      const theirs = (await fs.exists(target)) ? parseArchiveIndex(await fs.readText(target)) : null;
      if (!ours || !theirs) {
        await moveFile(source, target, relative);
        return;
      }
      const files = Object.assign(emptyFiles(), ours.files, theirs.files);
      const synthesized = Object.assign(emptyFiles(), ours.synthesized, theirs.synthesized);
      for (const key of Object.keys(files)) delete synthesized[key];
      await fs.write(target, serializeArchiveIndex(files, new Date().toISOString(), synthesized));
      await fs.remove(source);
    } catch (failure) {
      report.notMoved.push({ path: relative, reason: failureMessage(failure, String(failure)) });
    }
  }

  async function moveFolder(source: string, target: string, relative: string, depth: number): Promise<void> {
    if (depth > MAX_DEPTH) return;
    if (!(await fs.exists(target))) {
      const files = await countFiles(source, depth);
      try {
        await fs.rename(source, target);
        report.moved += files;
        return;
      } catch {
        // Another disk: file by file below.
      }
    }
    await fs.mkdir(target);
    const indexAtTop = depth === 0;
    const leftBefore = report.notMoved.length;
    for (const entry of await fs.readDir(source)) {
      const from = joinPath(source, entry.name);
      const to = joinPath(target, entry.name);
      const path = `${relative}/${entry.name}`;
      if (entry.isDirectory) await moveFolder(from, to, path, depth + 1);
      else if (entry.name.endsWith(COPY_SUFFIX)) await fs.remove(from).catch(() => undefined);
      else if (indexAtTop && entry.name === INDEX_FILE_NAME) continue;
      else if (entry.isFile) await moveFile(from, to, path);
    }
    // The index goes last, and only with everything it lists: until then the old folder still
    // describes what it holds.
    const allMoved = report.notMoved.length === leftBefore;
    if (indexAtTop && allMoved && (await fs.exists(joinPath(source, INDEX_FILE_NAME)))) {
      await mergeIndex(joinPath(source, INDEX_FILE_NAME), joinPath(target, INDEX_FILE_NAME), `${relative}/${INDEX_FILE_NAME}`);
    }
    // Empty now unless something stayed behind; a folder that is not empty stays.
    await fs.remove(source).catch(() => undefined);
  }

  /** Moves the named account folders from one root to the other. */
  async function move(from: string, to: string, accounts: string[]): Promise<ArchiveMoveReport> {
    report = emptyMoveReport();
    await fs.mkdir(to);
    for (const account of accounts) {
      try {
        await moveFolder(joinPath(from, account), joinPath(to, account), account, 0);
      } catch (failure) {
        report.notMoved.push({ path: account, reason: failureMessage(failure, String(failure)) });
      }
    }
    report.complete = report.notMoved.length === 0;
    return report;
  }

  return { move };
}
