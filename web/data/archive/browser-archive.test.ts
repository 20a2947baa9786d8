import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ArchiveSettings } from '@/data/mailbox-settings';
import { normalizeApiMessage } from '@/data/offline';
import { PICKER_ID, createBrowserArchive, type DirectoryHandle } from './browser-archive';

/** A directory handle over a map of "a/b/c" paths to what was written; `writes` counts each file written. */
function memoryFolder(name: string, written: Map<string, string | Uint8Array>, prefix = '', writes: string[] = []): DirectoryHandle {
  return {
    name,
    getDirectoryHandle: async (child) => memoryFolder(child, written, `${prefix}${child}/`, writes),
    getFileHandle: async (file, options) => {
      const path = `${prefix}${file}`;
      if (!options?.create && !written.has(path)) throw Object.assign(new Error('A requested file could not be found.'), { name: 'NotFoundError' });
      return {
        getFile: async () => ({
          text: async () => {
            const content = written.get(path) ?? '';
            return typeof content === 'string' ? content : new TextDecoder().decode(content);
          },
        }),
        createWritable: async () => {
          let content: string | Uint8Array = '';
          return {
            write: async (data) => void (content = data),
            close: async () => {
              writes.push(path);
              written.set(path, content);
            },
          };
        },
      };
    },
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

  describe('without an index', () => {
    const FILE = 'me@example.test/Projects/20240229T233000Z-a_b.eml';
    const raw = (text: string) => new TextEncoder().encode(`Message-ID: <a@example.test>\r\nSubject: S\r\n\r\n${text}`);
    const withId = { ...message, messageId: 'a@example.test' };

    async function picked(written = new Map<string, string | Uint8Array>()) {
      const writes: string[] = [];
      const archive = createBrowserArchive({
        picker: async () => memoryFolder('Mail', written, '', writes),
        accountAddress: 'me@example.test',
        settings: () => ({ enabled: true, folderPath: 'Mail' }),
      });
      await archive.pickFolder();
      return { archive, written, writes };
    }

    it.each([
      { name: 'a body loaded again', first: 'raw', then: 'raw', outcome: 'present', writes: 1, kept: 'raw' },
      { name: 'a made-up copy after the real bytes', first: 'raw', then: 'made-up', outcome: 'present', writes: 1, kept: 'raw' },
      { name: 'the real bytes after a made-up copy', first: 'made-up', then: 'raw', outcome: 'saved', writes: 2, kept: 'raw' },
      { name: 'a made-up copy again', first: 'made-up', then: 'made-up', outcome: 'synthesized', writes: 1, kept: 'made-up' },
    ])('$name: $outcome, $writes writes', async ({ first, then, outcome, writes: count, kept }) => {
      const { archive, written, writes } = await picked();
      const save = (kind: string) => (kind === 'raw' ? archive.saveMessage(withId, { html: '', text: '' }, raw('real')) : archive.saveMessage(withId, { html: '', text: 'body' }));
      await save(first);
      expect(await save(then)).toBe(outcome);
      expect(writes).toHaveLength(count);
      if (kept === 'raw') expect(written.get(FILE)).toEqual(raw('real'));
      else expect(String(written.get(FILE))).toContain('X-Velmora-Archive: synthesized');
    });

    it('gives two messages whose names fall on the same second files of their own, in this visit and the next', async () => {
      const { archive, written } = await picked();
      await archive.saveMessage(withId, { html: '', text: '' }, raw('first'));
      const other = { ...message, _id: 'a:b', messageId: 'other@example.test' };
      expect(await archive.saveMessage(other, { html: '', text: '' }, new TextEncoder().encode('Message-ID: <other@example.test>\r\n\r\nsecond'))).toBe('saved');
      expect([...written.keys()].sort()).toEqual([FILE, 'me@example.test/Projects/20240229T233000Z-a_b~2.eml']);

      // The next visit knows nothing of this one: the files' Message-IDs tell whose they are.
      const next = await picked(written);
      expect(await next.archive.saveMessage(other, { html: '', text: '' }, new TextEncoder().encode('x'))).toBe('present');
      expect(await next.archive.saveMessage(withId, { html: '', text: 'made up' })).toBe('present');
      expect(next.writes).toEqual([]);
    });
  });
});
