// A folder tree held in memory behind the archive's file interface, for tests: folders under
// a refused prefix fail as the shell refuses them, and a rename between two "drives" (the
// first path segment) fails as it does across disks.
import type { ArchiveDirEntry, ArchiveFs } from './shell-fs';

export interface MemoryFs extends ArchiveFs {
  files: Map<string, Uint8Array>;
  folders: Set<string>;
  /** Every call, as "<operation> <path>". */
  calls: string[];
  text(path: string): string;
  put(path: string, content: string | Uint8Array): void;
  /** A fault to inject: an operation on a path for which it answers true fails as a disk would. */
  failWhen?: (operation: string, path: string) => boolean;
}

export interface MemoryFsOptions {
  refused?: string[];
  documents?: string;
  picked?: string | null | Error;
}

const parentOf = (path: string) => path.slice(0, Math.max(0, path.lastIndexOf('/'))) || '/';
const driveOf = (path: string) => path.split('/')[1] ?? '';

export function createMemoryFs(options: MemoryFsOptions = {}): MemoryFs {
  const files = new Map<string, Uint8Array>();
  const folders = new Set<string>(['/']);
  const calls: string[] = [];

  const guard = (operation: string, path: string) => {
    calls.push(`${operation} ${path}`);
    if (path.includes('\0')) throw new Error(`invalid path ${JSON.stringify(path)}`);
    if (path.split('/').includes('..')) throw new Error('cannot traverse directory');
    if ((options.refused ?? []).some((prefix) => path === prefix || path.startsWith(`${prefix}/`))) {
      throw new Error(`forbidden path: ${path}`);
    }
    if (fs.failWhen?.(operation, path)) throw new Error(`failed to ${operation} ${path}: Input/output error`);
  };
  const addFolders = (path: string) => {
    for (let at = path; at !== '/' && at !== ''; at = parentOf(at)) folders.add(at);
  };
  const needParent = (path: string) => {
    if (!folders.has(parentOf(path))) throw new Error(`No such file or directory: ${path}`);
  };
  const bytes = (content: string | Uint8Array) => (typeof content === 'string' ? new TextEncoder().encode(content) : Uint8Array.from(content));
  const below = (path: string) => (key: string) => key === path || key.startsWith(`${path}/`);

  const fs: MemoryFs = {
    files,
    folders,
    calls,
    text: (path) => new TextDecoder().decode(files.get(path)),
    put(path, content) {
      addFolders(parentOf(path));
      files.set(path, bytes(content));
    },
    async mkdir(path) {
      guard('mkdir', path);
      if (files.has(path)) throw new Error(`File exists: ${path}`);
      addFolders(path);
    },
    async readText(path) {
      guard('readText', path);
      const content = files.get(path);
      if (!content) throw new Error(`failed to open file ${path}: No such file or directory`);
      return new TextDecoder().decode(content);
    },
    async readBytes(path) {
      guard('readBytes', path);
      const content = files.get(path);
      if (!content) throw new Error(`failed to open file ${path}: No such file or directory`);
      return Uint8Array.from(content);
    },
    async write(path, content) {
      guard('write', path);
      needParent(path);
      files.set(path, bytes(content));
    },
    async exists(path) {
      guard('exists', path);
      return files.has(path) || folders.has(path);
    },
    async rename(from, to) {
      guard('rename', from);
      guard('rename', to);
      if (driveOf(from) !== driveOf(to)) throw new Error(`failed to rename ${from} to ${to}: Invalid cross-device link`);
      needParent(to);
      if (files.has(from)) {
        files.set(to, files.get(from) as Uint8Array);
        files.delete(from);
        return;
      }
      if (!folders.has(from)) throw new Error(`failed to rename ${from}: No such file or directory`);
      for (const key of [...files.keys()].filter(below(from))) {
        files.set(to + key.slice(from.length), files.get(key) as Uint8Array);
        files.delete(key);
      }
      for (const key of [...folders].filter(below(from))) {
        folders.delete(key);
        folders.add(to + key.slice(from.length));
      }
    },
    async remove(path, recursive = false) {
      guard('remove', path);
      if (files.delete(path)) return;
      if (!folders.has(path)) throw new Error(`failed to remove ${path}: No such file or directory`);
      const inside = [...files.keys(), ...folders].filter((key) => key !== path && below(path)(key));
      if (inside.length > 0 && !recursive) throw new Error(`failed to remove ${path}: Directory not empty`);
      for (const key of [...files.keys()].filter(below(path))) files.delete(key);
      for (const key of [...folders].filter(below(path))) folders.delete(key);
    },
    async readDir(path) {
      guard('readDir', path);
      if (!folders.has(path)) throw new Error(`failed to read directory ${path}: No such file or directory`);
      const prefix = path === '/' ? '/' : `${path}/`;
      const entries: ArchiveDirEntry[] = [];
      for (const key of folders) {
        if (key.startsWith(prefix) && key !== path && !key.slice(prefix.length).includes('/')) {
          entries.push({ name: key.slice(prefix.length), isDirectory: true, isFile: false });
        }
      }
      for (const key of files.keys()) {
        if (key.startsWith(prefix) && !key.slice(prefix.length).includes('/')) {
          entries.push({ name: key.slice(prefix.length), isDirectory: false, isFile: true });
        }
      }
      return entries.sort((a, b) => a.name.localeCompare(b.name));
    },
    async copyFile(from, to) {
      guard('copyFile', from);
      guard('copyFile', to);
      needParent(to);
      const content = files.get(from);
      if (!content) throw new Error(`failed to copy ${from}: No such file or directory`);
      files.set(to, Uint8Array.from(content));
    },
    async pickFolder() {
      calls.push('pickFolder');
      if (options.picked instanceof Error) throw options.picked;
      return options.picked ?? null;
    },
    async documentsFolder() {
      calls.push('documentsFolder');
      if (options.documents === undefined) throw new Error('no documents folder');
      return options.documents;
    },
  };
  return fs;
}
