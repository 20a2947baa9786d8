import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ArchiveSettings } from '@/data/mailbox-settings';
import { normalizeApiMessage } from '@/data/offline';
import { PICKER_ID, createBrowserArchive, type DirectoryHandle } from './browser-archive';

/** A directory handle over a map of "a/b/c" paths to what was written. */
function memoryFolder(name: string, written: Map<string, string | Uint8Array>, prefix = ''): DirectoryHandle {
  return {
    name,
    getDirectoryHandle: async (child) => memoryFolder(child, written, `${prefix}${child}/`),
    getFileHandle: async (file) => ({
      createWritable: async () => {
        let content: string | Uint8Array = '';
        return {
          write: async (data) => void (content = data),
          close: async () => void written.set(`${prefix}${file}`, content),
        };
      },
    }),
  };
}

const message = normalizeApiMessage({ filename: 'a/b', date: '2024-02-29T23:30:00Z', subject: 'S' }, 'Projects', 'mbx1');

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('the browser archive', () => {
  it('writes account, folder and file below the picked folder while the archive is on', async () => {
    const written = new Map<string, string | Uint8Array>();
    const picker = vi.fn(async () => memoryFolder('Mail', written));
    const settings: { value: ArchiveSettings } = { value: { enabled: true, folderPath: 'Mail' } };
    const archive = createBrowserArchive({ picker, accountAddress: 'me:x@example.test', settings: () => settings.value });

    expect(await archive.saveMessage(message, { html: '', text: 'x' })).toBe('skipped');
    expect(await archive.pickFolder()).toBe('Mail');
    expect(picker).toHaveBeenCalledWith({ id: PICKER_ID, mode: 'readwrite' });
    const raw = new Uint8Array([1, 2, 3]);
    expect(await archive.saveMessage(message, { html: '', text: '' }, raw)).toBe('saved');
    expect(written.get('me_x@example.test/Projects/20240229T233000Z-a_b.eml')).toEqual(raw);

    settings.value = { enabled: false, folderPath: 'Mail' };
    expect(await archive.saveMessage({ ...message, _id: 'c' }, { html: '', text: 'x' })).toBe('skipped');
    expect(written.size).toBe(1);
    expect([await archive.hasMessage('a/b'), (await archive.moveRoot('a', 'b')).complete, await archive.defaultFolder()]).toEqual([false, false, null]);
  });

  it.each([
    ['a closed picker, silently', Object.assign(new Error('The user aborted a request.'), { name: 'AbortError' }), 0],
    ['a picker that fails, with a note', new Error('SecurityError'), 1],
  ])('answers nothing for %s', async (_name, failure, warnings) => {
    const archive = createBrowserArchive({ picker: () => Promise.reject(failure), accountAddress: 'me@example.test', settings: () => undefined });
    expect(await archive.pickFolder()).toBeNull();
    expect(console.warn).toHaveBeenCalledTimes(warnings);
  });
});
