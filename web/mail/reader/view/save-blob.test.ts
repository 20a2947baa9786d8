import { describe, expect, it } from 'vitest';
import { baseFileName, numberedName, saveToDownloads, type DownloadBridge } from './save-blob';

describe('file names', () => {
  it.each([
    ['report.pdf', 'report.pdf'],
    ['../../.bashrc', 'bashrc'],
    ['C:\\Users\\x\\evil.exe', 'evil.exe'],
    ['dir/', 'attachment'],
    ['a\u0000b\u001f.txt', 'ab.txt'],
    ['', 'attachment'],
  ])('%j is saved as %j', (name, saved) => {
    expect(baseFileName(name)).toBe(saved);
  });

  it.each([
    ['a.pdf', 0, 'a.pdf'],
    ['a.pdf', 2, 'a (2).pdf'],
    ['README', 1, 'README (1)'],
  ])('%s try %i → %s', (name, n, out) => {
    expect(numberedName(name, n)).toBe(out);
  });
});

/** A Downloads folder in memory, refusing existing names the way the shell does. */
function fakeShell(existing: string[], failure?: string) {
  const files = new Map<string, Uint8Array>(existing.map((path) => [path, new Uint8Array()]));
  const calls: string[] = [];
  const bridge: DownloadBridge = {
    async invoke(key, args, options) {
      calls.push(key);
      if (key === 'plugin:path|resolve_directory') {
        expect(args).toEqual({ directory: 7 });
        return '/home/u/Downloads';
      }
      const path = decodeURIComponent(options!.headers!.path);
      expect(JSON.parse(options!.headers!.options)).toEqual({ createNew: true });
      if (failure) throw failure;
      if (files.has(path)) throw `failed to write ${path}: File exists`;
      files.set(path, args as Uint8Array);
      return null;
    },
  };
  return { bridge, files, calls };
}

describe('saving to Downloads in the desktop shell', () => {
  it('writes the bytes under the base name', async () => {
    const shell = fakeShell([]);
    const path = await saveToDownloads(new Blob(['hello']), '../x/report.pdf', shell.bridge);
    expect(path).toBe('/home/u/Downloads/report.pdf');
    expect(new TextDecoder().decode(shell.files.get(path))).toBe('hello');
  });

  it('never overwrites: the next free numbered name is taken', async () => {
    const shell = fakeShell(['/home/u/Downloads/report.pdf', '/home/u/Downloads/report (1).pdf']);
    expect(await saveToDownloads(new Blob(['new']), 'report.pdf', shell.bridge)).toBe('/home/u/Downloads/report (2).pdf');
    expect(shell.files.get('/home/u/Downloads/report.pdf')).toHaveLength(0);
  });

  it('reports any other failure at once, even for a name that says "exists"', async () => {
    const shell = fakeShell([], 'failed to write /home/u/Downloads/exists.txt: Permission denied');
    await expect(saveToDownloads(new Blob(['x']), 'exists.txt', shell.bridge)).rejects.toMatch(/Permission denied$/);
    expect(shell.calls).toHaveLength(2);
  });

  it('reports a refused command at once', async () => {
    const shell = fakeShell([], 'Command plugin:fs|write_text_file not allowed by ACL');
    await expect(saveToDownloads(new Blob(['x']), 'a.txt', shell.bridge)).rejects.toBe('Command plugin:fs|write_text_file not allowed by ACL');
    expect(shell.calls).toEqual(['plugin:path|resolve_directory', 'plugin:fs|write_text_file']);
  });
});
