// The archive's file access: the desktop shell's fs, dialog and path commands, behind a small
// interface so the archive's rules can be tried against a folder held in memory.

export interface ArchiveDirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
}

export interface ArchiveFs {
  /** Creates the folder with its parents; a folder that is already there is no failure. */
  mkdir(path: string): Promise<void>;
  readText(path: string): Promise<string>;
  /** The file's bytes as they are on disk. */
  readBytes(path: string): Promise<Uint8Array>;
  /** Text goes as its UTF-8 bytes; bytes go unchanged. */
  write(path: string, content: string | Uint8Array): Promise<void>;
  exists(path: string): Promise<boolean>;
  rename(from: string, to: string): Promise<void>;
  remove(path: string, recursive?: boolean): Promise<void>;
  readDir(path: string): Promise<ArchiveDirEntry[]>;
  copyFile(from: string, to: string): Promise<void>;
  /** The folder dialog: the picked folder (admitted to the file commands for this run), or null. */
  pickFolder(): Promise<string | null>;
  documentsFolder(): Promise<string>;
}

/** The page's bridge to the shell: a command key, its arguments (bytes go as the body) and headers. */
export interface ShellInvoke {
  invoke(key: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
}

/** The documents folder's number in the shell's path family. */
const DOCUMENTS_DIRECTORY = 6;

export function pageShellInvoke(): ShellInvoke {
  return {
    invoke(key, args, options) {
      const bridge = (window as unknown as { ShellBridge?: ShellInvoke }).ShellBridge;
      if (!bridge) return Promise.reject(new Error('the desktop shell is not available'));
      return bridge.invoke(key, args, options);
    },
  };
}

// The shell rejects with a text; the archive reports failures as errors with that text.
async function call<T>(shell: ShellInvoke, key: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<T> {
  try {
    return (await shell.invoke(key, args, options)) as T;
  } catch (failure) {
    throw failure instanceof Error ? failure : new Error(String(failure));
  }
}

export function shellArchiveFs(shell: ShellInvoke = pageShellInvoke()): ArchiveFs {
  return {
    async mkdir(path) {
      try {
        await call(shell, 'plugin:fs|mkdir', { path, options: { recursive: true } });
      } catch (failure) {
        if (!/exist/i.test((failure as Error).message)) throw failure;
      }
    },
    async readText(path) {
      return String(await call<string>(shell, 'plugin:fs|read_text_file', { path }));
    },
    async readBytes(path) {
      const bytes = await call<unknown>(shell, 'plugin:fs|read_file', { path });
      if (bytes instanceof Uint8Array) return bytes;
      if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
      if (Array.isArray(bytes)) return Uint8Array.from(bytes as number[]);
      throw new Error(`read_file gave no bytes for ${path}`);
    },
    async write(path, content) {
      const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : content;
      await call(shell, 'plugin:fs|write_text_file', bytes, {
        headers: { path: encodeURIComponent(path), options: '{}' },
      });
    },
    async exists(path) {
      return Boolean(await call<boolean>(shell, 'plugin:fs|exists', { path }));
    },
    async rename(from, to) {
      await call(shell, 'plugin:fs|rename', { oldPath: from, newPath: to });
    },
    async remove(path, recursive = false) {
      await call(shell, 'plugin:fs|remove', recursive ? { path, options: { recursive: true } } : { path });
    },
    async readDir(path) {
      const entries = await call<unknown>(shell, 'plugin:fs|read_dir', { path });
      if (!Array.isArray(entries)) return [];
      return entries
        .filter((entry): entry is ArchiveDirEntry => typeof entry === 'object' && entry !== null && typeof entry.name === 'string')
        .map((entry) => ({ name: entry.name, isDirectory: Boolean(entry.isDirectory), isFile: Boolean(entry.isFile) }));
    },
    async copyFile(from, to) {
      await call(shell, 'plugin:fs|copy_file', { fromPath: from, toPath: to });
    },
    async pickFolder() {
      const picked = await call<unknown>(shell, 'plugin:dialog|open', {
        options: { directory: true, multiple: false, recursive: true },
      });
      const path = Array.isArray(picked) ? picked[0] : picked;
      return typeof path === 'string' && path !== '' ? path : null;
    },
    async documentsFolder() {
      return String(await call<string>(shell, 'plugin:path|resolve_directory', { directory: DOCUMENTS_DIRECTORY }));
    },
  };
}
