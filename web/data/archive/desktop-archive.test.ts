import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ArchiveSettings } from '@/data/mailbox-settings';
import { normalizeApiMessage, type MailMessage } from '@/data/offline';
import { NESTED_MOVE_TEXT, createDesktopArchive } from './desktop-archive';
import { createMemoryFs, type MemoryFs, type MemoryFsOptions } from './test-fixture';

const ROOT = '/home/u/Mail';
const ACCOUNT = 'me@example.test';
const INDEX = `${ROOT}/${ACCOUNT}/velmora-index.json`;
const NOW = new Date('2026-03-02T09:00:00.000Z');
const RAW = new Uint8Array([...new TextEncoder().encode('Subject: Grüße\r\n\r\nbody'), 0, 255, 13, 10]);

function message(id: string, receivedAt = '2024-02-29T23:30:00Z', folder = 'inbox'): MailMessage {
  return { ...normalizeApiMessage({ filename: id, date: receivedAt, subject: `Subject ${id}`, from: 'a@example.test' }, folder, 'mbx1') };
}

/** `null` settings: the mailbox has no archive settings at all. */
function setup(fsOptions: MemoryFsOptions = {}, settings: ArchiveSettings | null = { enabled: true, folderPath: ROOT }) {
  const fs = createMemoryFs(fsOptions);
  const current: { settings: ArchiveSettings | undefined } = { settings: settings ?? undefined };
  const archive = createDesktopArchive({ fs, accountAddress: ACCOUNT, settings: () => current.settings, now: () => NOW });
  return { fs, archive, current };
}

const indexFiles = (fs: MemoryFs) => (JSON.parse(fs.text(INDEX)) as { files: Record<string, string> }).files;
/** The index file once what waits in memory is written. */
async function flushedIndex(context: { fs: MemoryFs; archive: { flush(): Promise<void> } }) {
  await context.archive.flush();
  return indexFiles(context.fs);
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('saveMessage', () => {
  it('writes the raw bytes unchanged through a temporary file and records them in the index', async () => {
    const { fs, archive } = setup();
    expect(await archive.saveMessage(message('a/b'), { html: '', text: '' }, RAW)).toBe('saved');
    const path = `${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-a_b.eml`;
    expect(fs.files.get(path)).toEqual(RAW);
    expect(fs.files.has(`${path}.tmp`)).toBe(false);
    expect(fs.calls).toContain(`write ${path}.tmp`);
    await archive.flush();
    expect(fs.text(INDEX)).toBe(
      JSON.stringify({ files: { 'a/b': `${ACCOUNT}/inbox/2024/20240229T233000Z-a_b.eml` }, updatedAt: NOW.toISOString() }, null, 2),
    );
    expect(await archive.hasMessage('a/b')).toBe(true);
    expect(await archive.getArchivedIds()).toEqual(new Set(['a/b']));
  });

  it('makes a file from record and body when the service has no raw copy, but does not count it archived', async () => {
    const context = setup();
    const { fs, archive } = context;
    const path = `${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`;
    expect(await archive.saveMessage(message('m1'), { html: '', text: 'Hallo' })).toBe('synthesized');
    const written = fs.text(path);
    expect(written).toContain('Subject: Subject m1\r\n');
    expect(written).toContain('X-Velmora-Archive: synthesized at 2026-03-02T09:00:00.000Z');
    expect(await archive.hasMessage('m1')).toBe(false);
    expect(await archive.saveMessage(message('m1'), { html: '', text: 'Hallo' })).toBe('synthesized');
    expect(await flushedIndex(context)).toEqual({});

    // The real bytes replace the made-up copy in its place.
    expect(await archive.saveMessage(message('m1'), { html: '', text: 'Hallo' }, RAW)).toBe('saved');
    expect(fs.files.get(path)).toEqual(RAW);
    expect(await flushedIndex(context)).toEqual({ m1: `${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml` });
    expect(await archive.hasMessage('m1')).toBe(true);
  });

  it('a made-up copy stays one after a quit that lost its index entry, and after a rebuild; the real bytes then replace it', async () => {
    const first = setup();
    const path = `${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`;
    await first.archive.saveMessage(message('m0'), { html: '', text: '' }, RAW);
    await first.archive.flush();
    expect(await first.archive.saveMessage(message('m1'), { html: '', text: 'Hallo' })).toBe('synthesized');
    // The program quits before the index batch is written.
    const restart = () => createDesktopArchive({ fs: first.fs, accountAddress: ACCOUNT, settings: () => ({ enabled: true, folderPath: ROOT }), now: () => NOW });

    const afterQuit = restart();
    expect(await afterQuit.hasMessage('m1')).toBe(false);
    expect(await afterQuit.saveMessage(message('m1'), { html: '', text: 'Hallo' })).toBe('synthesized');
    expect(await afterQuit.hasMessage('m1')).toBe(false);

    const rebuilt = restart();
    expect(await rebuilt.rebuildIndex()).toBe(true);
    expect(await rebuilt.getArchivedIds()).toEqual(new Set(['m0']));
    expect(JSON.parse(first.fs.text(INDEX)).synthesized).toEqual({ m1: `${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml` });

    expect(await restart().saveMessage(message('m1'), { html: '', text: 'Hallo' }, RAW)).toBe('saved');
    expect(first.fs.files.get(path)).toEqual(RAW);
  });

  it('a file holding the real bytes whose index entry was lost counts as archived, and is not rewritten', async () => {
    const first = setup();
    await first.archive.saveMessage(message('m1'), { html: '', text: '' }, RAW);
    const later = createDesktopArchive({ fs: first.fs, accountAddress: ACCOUNT, settings: () => ({ enabled: true, folderPath: ROOT }), now: () => NOW });
    expect(await later.saveMessage(message('m1'), { html: '', text: 'Hallo' })).toBe('present');
    expect(first.fs.files.get(`${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`)).toEqual(RAW);
    expect(await later.hasMessage('m1')).toBe(true);
  });

  it('a message archived, then read, then archived again stays one file', async () => {
    const context = setup();
    const { fs, archive } = context;
    const unread = message('1772442000.42.velmora:2,');
    const read = { ...unread, _id: '1772442000.42.velmora:2,S', isRead: true };
    expect(await archive.saveMessage(unread, { html: '', text: '' }, RAW)).toBe('saved');
    expect(await archive.hasMessage(read._id)).toBe(true);
    expect(await archive.saveMessage(read, { html: '', text: '' }, RAW)).toBe('present');
    expect([...fs.files.keys()].filter((path) => path.endsWith('.eml'))).toEqual([
      `${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-1772442000.42.velmora.eml`,
    ]);
    expect(Object.keys(await flushedIndex(context))).toEqual(['1772442000.42.velmora']);
  });

  it('knows the messages of an index written with whole ids and of files named by older versions', async () => {
    const { fs, archive } = setup();
    fs.put(INDEX, JSON.stringify({ files: { 'u1:2,': `${ACCOUNT}/inbox/2024/20240229T233000Z-u1_2_.eml` } }));
    expect(await archive.hasMessage('u1:2,S')).toBe(true);

    const other = setup();
    other.fs.put(`${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-u2_2_S.eml`, 'x');
    expect(await other.archive.rebuildIndex()).toBe(true);
    expect(await other.archive.hasMessage('u2:2,')).toBe(true);
  });

  it('gives two messages that would share a file name in the same second files of their own', async () => {
    const context = setup();
    const { fs, archive } = context;
    const first = new Uint8Array([1]);
    const second = new Uint8Array([2]);
    expect(await archive.saveMessage(message('a/b'), { html: '', text: '' }, first)).toBe('saved');
    expect(await archive.saveMessage(message('a:b'), { html: '', text: '' }, second)).toBe('saved');
    const folder = `${ROOT}/${ACCOUNT}/inbox/2024`;
    expect(fs.files.get(`${folder}/20240229T233000Z-a_b.eml`)).toEqual(first);
    expect(fs.files.get(`${folder}/20240229T233000Z-a_b~2.eml`)).toEqual(second);
    expect(await flushedIndex(context)).toEqual({
      'a/b': `${ACCOUNT}/inbox/2024/20240229T233000Z-a_b.eml`,
      'a:b': `${ACCOUNT}/inbox/2024/20240229T233000Z-a_b~2.eml`,
    });
    expect(await archive.saveMessage(message('a:b'), { html: '', text: '' }, second)).toBe('present');
  });

  it.each([
    { name: 'the archive is off', settings: { enabled: false, folderPath: ROOT }, body: { html: '', text: 'x' } },
    { name: 'no folder is set', settings: { enabled: true, folderPath: '' }, body: { html: '', text: 'x' } },
    { name: 'no settings', settings: null, body: { html: '', text: 'x' } },
    { name: 'neither raw text nor a body', settings: { enabled: true, folderPath: ROOT }, body: { html: '', text: '' } },
  ])('does nothing when $name', async ({ settings, body }) => {
    const { fs, archive } = setup({}, settings);
    expect(await archive.saveMessage(message('m1'), body)).toBe('skipped');
    expect(fs.calls).toEqual([]);
  });

  it('writes a listed message once, and only records a file that is already there', async () => {
    const { fs, archive } = setup();
    await archive.saveMessage(message('m1'), { html: '', text: '' }, RAW);
    const writes = fs.calls.filter((entry) => entry.startsWith('write'));
    expect(await archive.saveMessage(message('m1'), { html: '', text: '' }, RAW)).toBe('present');
    expect(fs.calls.filter((entry) => entry.startsWith('write'))).toEqual(writes);

    const copied = `${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-m2.eml`;
    fs.put(copied, 'from another computer');
    expect(await archive.saveMessage(message('m2'), { html: '', text: '' }, RAW)).toBe('present');
    expect(fs.text(copied)).toBe('from another computer');
    expect((await flushedIndex({ fs, archive })).m2).toBe(`${ACCOUNT}/inbox/2024/20240229T233000Z-m2.eml`);
  });

  it('replaces a temporary file that an earlier cut-short write left behind', async () => {
    const { fs, archive } = setup();
    const path = `${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`;
    fs.put(`${path}.tmp`, 'half');
    expect(await archive.saveMessage(message('m1'), { html: '', text: '' }, RAW)).toBe('saved');
    expect(fs.files.get(path)).toEqual(RAW);
    expect(fs.files.has(`${path}.tmp`)).toBe(false);
  });

  it('records a refused folder in lastError and clears it with the next success', async () => {
    const { archive, current } = setup({ refused: ['/var/refused'] }, { enabled: true, folderPath: '/var/refused/Mail' });
    expect(await archive.saveMessage(message('m1'), { html: '', text: 'x' }, RAW)).toBe('failed');
    expect(archive.lastError.value).toBe(`saveMessage: forbidden path: /var/refused/Mail/${ACCOUNT}`);
    expect(console.warn).toHaveBeenCalledWith('[mail/archive] saveMessage failed:', expect.any(Error));
    expect(await archive.hasMessage('m1')).toBe(false);

    current.settings = { enabled: true, folderPath: ROOT };
    expect(await archive.saveMessage(message('m1'), { html: '', text: 'x' }, RAW)).toBe('saved');
    expect(archive.lastError.value).toBeNull();
  });

  it('keeps both entries when the write-through and the backfill save at the same time', async () => {
    const { fs, archive } = setup();
    await Promise.all([
      archive.saveMessage(message('m1'), { html: '', text: '' }, RAW),
      archive.saveMessage(message('m2', '2025-05-05T05:05:05Z', 'sent'), { html: '', text: 'x' }, RAW),
      archive.saveMessage(message('m3'), { html: '<p>x</p>', text: '' }, RAW),
    ]);
    expect(Object.keys(await flushedIndex({ fs, archive })).sort()).toEqual(['m1', 'm2', 'm3']);
  });

  it('files hostile ids under their own names without touching the index object', async () => {
    const { fs, archive } = setup();
    for (const id of ['__proto__', 'constructor', '../../../../etc/passwd']) {
      expect(await archive.saveMessage(message(id), { html: '', text: 'x' }, RAW)).toBe('saved');
    }
    expect(Object.keys(await flushedIndex({ fs, archive })).sort()).toEqual(['../../../../etc/passwd', '__proto__', 'constructor']);
    expect(await archive.hasMessage('__proto__')).toBe(true);
    expect(await archive.hasMessage('toString')).toBe(false);
    expect([...fs.files.keys()].every((path) => path.startsWith(`${ROOT}/${ACCOUNT}/`))).toBe(true);
  });
});

describe('the index file', () => {
  it.each([
    ['a missing index', null],
    ['an index without files', '{"updatedAt":"2026-01-01T00:00:00Z"}'],
    ['a list', '[1,2]'],
    ['garbled text', '{"files": {"m1": "me@exa'],
  ])('%s reads as empty', async (_name, text) => {
    const { fs, archive } = setup();
    if (text !== null) fs.put(INDEX, text);
    expect(await archive.hasMessage('m1')).toBe(false);
  });

  it.each([
    ['garbled', (text: string) => text.slice(0, 40)],
    ['missing', null],
  ])('makes a %s index again from the files before the next write', async (_name, damage) => {
    const first = setup();
    await first.archive.saveMessage(message('m1'), { html: '', text: '' }, RAW);
    await first.archive.saveMessage(message('m2', '2023-01-01T00:00:00Z', 'sent'), { html: '', text: '' }, RAW);
    await first.archive.flush();
    const { fs } = first;
    if (damage) fs.put(INDEX, damage(fs.text(INDEX)));
    else fs.files.delete(INDEX);

    // The next start of the program finds the index as it is on disk.
    const archive = createDesktopArchive({ fs, accountAddress: ACCOUNT, settings: () => ({ enabled: true, folderPath: ROOT }), now: () => NOW });
    expect(await archive.getArchivedIds()).toEqual(new Set(['m1', 'm2']));
    expect(await archive.saveMessage(message('m3'), { html: '', text: '' }, RAW)).toBe('saved');
    expect(await flushedIndex({ fs, archive })).toEqual({
      m1: `${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`,
      m2: `${ACCOUNT}/sent/2023/20230101T000000Z-m2.eml`,
      m3: `${ACCOUNT}/inbox/2024/20240229T233000Z-m3.eml`,
    });
  });

  it('rebuildIndex lists every dated message file under the id in its name', async () => {
    const { fs, archive } = setup();
    const long = 'l'.repeat(60);
    await archive.saveMessage(message(long), { html: '', text: '' }, RAW);
    fs.put(`${ROOT}/${ACCOUNT}/Projects/2022/20220101T000000Z-p1.eml`, 'x');
    fs.put(`${ROOT}/${ACCOUNT}/inbox/undated/undated-u1.eml`, 'x');
    fs.put(`${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-t1.eml.tmp`, 'x');
    fs.put(`${ROOT}/${ACCOUNT}/.trash/20240229T233000Z-h1.eml`, 'x');
    fs.put(`${ROOT}/${ACCOUNT}/inbox/2024/.20240229T233000Z-h2.eml`, 'x');
    fs.put(`${ROOT}/other@example.test/inbox/2024/20240229T233000Z-o1.eml`, 'x');
    fs.put(INDEX, 'not json');

    expect(await archive.rebuildIndex()).toBe(true);
    expect(indexFiles(fs)).toEqual({
      ['l'.repeat(48)]: `${ACCOUNT}/inbox/2024/20240229T233000Z-${'l'.repeat(48)}.eml`,
      p1: `${ACCOUNT}/Projects/2022/20220101T000000Z-p1.eml`,
    });
    expect(archive.lastError.value).toBeNull();
  });

  it('rebuildIndex writes an empty index for a new folder and fails without one', async () => {
    const { fs, archive, current } = setup();
    expect(await archive.rebuildIndex()).toBe(true);
    expect(indexFiles(fs)).toEqual({});
    current.settings = { enabled: false, folderPath: ROOT };
    expect(await archive.rebuildIndex()).toBe(false);
    expect(archive.lastError.value).toBe('rebuildIndex: no archive folder is set');
  });
});

describe('the index in memory', () => {
  it('answers lookups from memory and writes the index in batches that grow with it, each whole', async () => {
    const context = setup();
    const { fs, archive } = context;
    for (let i = 0; i < 400; i++) {
      expect(await archive.hasMessage(`m${i}`)).toBe(false);
      await archive.saveMessage(message(`m${i}`), { html: '', text: '' }, RAW);
    }
    const writes = fs.calls.filter((entry) => entry === `write ${INDEX}`).length;
    // Read when loaded, and before each write to keep another writer's entries.
    expect(fs.calls.filter((entry) => entry === `readText ${INDEX}`)).toHaveLength(1 + writes);
    expect(writes).toBeGreaterThan(3);
    expect(writes).toBeLessThan(40);
    expect(Object.keys(await flushedIndex(context))).toHaveLength(400);
  });

  it('two windows on one profile writing the same index lose no entry of each other', async () => {
    const { fs, archive: first } = setup();
    const second = createDesktopArchive({ fs, accountAddress: ACCOUNT, settings: () => ({ enabled: true, folderPath: ROOT }), now: () => NOW });
    // Both have the index loaded before either writes.
    await first.hasMessage('x');
    await second.hasMessage('x');
    await first.saveMessage(message('a1'), { html: '', text: '' }, RAW);
    await second.saveMessage(message('b1'), { html: '', text: '' }, RAW);
    await second.saveMessage(message('s1'), { html: '', text: 'made up' });
    await first.flush();
    await second.flush();
    await first.saveMessage(message('a2'), { html: '', text: '' }, RAW);
    await first.flush();
    expect(Object.keys(indexFiles(fs)).sort()).toEqual(['a1', 'a2', 'b1']);
    expect(Object.keys(JSON.parse(fs.text(INDEX)).synthesized)).toEqual(['s1']);
  });

  it('writes what waits once the archive has been quiet for a while', async () => {
    vi.useFakeTimers();
    try {
      const { fs, archive } = setup();
      await archive.saveMessage(message('m1'), { html: '', text: '' }, RAW);
      expect(fs.files.has(INDEX)).toBe(false);
      await vi.advanceTimersByTimeAsync(2_000);
      expect(indexFiles(fs)).toHaveProperty('m1');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('moveRoot', () => {
  const FILE = `${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`;
  const SECOND = `${ACCOUNT}/sent/2023/20230101T000000Z-m2.eml`;

  /** An archive of two messages in a root that also holds the user's own files. */
  async function filled(root = ROOT) {
    const context = setup({ documents: '/home/u/Documents' }, { enabled: true, folderPath: root });
    await context.archive.saveMessage(message('m1'), { html: '', text: '' }, RAW);
    await context.archive.saveMessage(message('m2', '2023-01-01T00:00:00Z', 'sent'), { html: '', text: '' }, new Uint8Array([0, 1, 2, 255]));
    await context.archive.flush();
    context.fs.put(`${root}/.DS_Store`, 'x');
    context.fs.put(`${root}/Tax return 2025.pdf`, 'mine');
    context.fs.put(`${root}/Photos/holiday.jpg`, 'mine too');
    return context;
  }

  const filesBelow = (fs: MemoryFs, root: string) =>
    [...fs.files.keys()].filter((path) => path.startsWith(`${root}/`)).map((path) => path.slice(root.length + 1)).sort();

  it.each([
    ['', '/x'],
    ['/x', ''],
    [ROOT, `${ROOT}/`],
    [ROOT, `${ROOT}\\`],
  ])('from %j to %j has nothing to do', async (from, to) => {
    const { fs, archive } = await filled();
    const before = fs.calls.length;
    expect(await archive.moveRoot(from, to)).toEqual({ complete: true, moved: 0, alreadyThere: 0, notMoved: [] });
    expect(fs.calls.length).toBe(before);
  });

  it.each([`${ROOT}/sub`, `${ROOT}\\sub\\deeper\\`])('refuses %j inside the current folder', async (to) => {
    const { archive } = await filled();
    expect((await archive.moveRoot(`${ROOT}/`, to)).complete).toBe(false);
    expect(archive.lastError.value).toBe(NESTED_MOVE_TEXT);
  });

  it.each([
    ['on the same disk', '/home/u/Elsewhere'],
    ['to another disk', '/media/usb/Mail'],
  ])('%s moves only the archive, byte for byte, and leaves the user\'s own files', async (_name, target) => {
    const { fs, archive } = await filled('/home/u/Documents');
    const root = '/home/u/Documents';
    const report = await archive.moveRoot(root, target);
    expect(report).toEqual({ complete: true, moved: 3, alreadyThere: 0, notMoved: [] });
    expect(filesBelow(fs, target)).toEqual([SECOND, `${ACCOUNT}/velmora-index.json`, FILE].sort());
    expect(fs.files.get(`${target}/${FILE}`)).toEqual(RAW);
    expect(fs.files.get(`${target}/${SECOND}`)).toEqual(new Uint8Array([0, 1, 2, 255]));
    expect(filesBelow(fs, root)).toEqual(['.DS_Store', 'Photos/holiday.jpg', 'Tax return 2025.pdf']);
    expect(fs.folders.has(`${root}/${ACCOUNT}`)).toBe(false);
  });

  it('merges into a new folder that already holds the account folder, and says what was already there', async () => {
    const { fs, archive } = await filled();
    const target = '/media/usb/Mail';
    fs.put(`${target}/${FILE}`, RAW);
    fs.put(`${target}/${ACCOUNT}/inbox/2020/20200101T000000Z-old.eml`, 'older mail');
    fs.put(`${target}/${ACCOUNT}/velmora-index.json`, JSON.stringify({ files: { old: `${ACCOUNT}/inbox/2020/20200101T000000Z-old.eml`, m1: FILE } }));
    const report = await archive.moveRoot(ROOT, target);
    expect(report).toEqual({ complete: true, moved: 1, alreadyThere: 1, notMoved: [] });
    expect(Object.keys(JSON.parse(fs.text(`${target}/${ACCOUNT}/velmora-index.json`)).files).sort()).toEqual(['m1', 'm2', 'old']);
    expect(filesBelow(fs, ROOT)).toEqual(['.DS_Store', 'Photos/holiday.jpg', 'Tax return 2025.pdf']);
  });

  it('keeps a different file of the same name and reports the move as unfinished', async () => {
    const { fs, archive } = await filled();
    fs.put(`/home/u/New/${FILE}`, 'another message');
    const report = await archive.moveRoot(ROOT, '/home/u/New');
    expect(report.complete).toBe(false);
    expect(report.notMoved).toEqual([{ path: FILE, reason: 'a different file of this name is already in the new folder' }]);
    expect(fs.text(`/home/u/New/${FILE}`)).toBe('another message');
    expect(fs.files.get(`${ROOT}/${FILE}`)).toEqual(RAW);
    // The old index stays with what is left.
    expect(fs.files.has(`${ROOT}/${ACCOUNT}/velmora-index.json`)).toBe(true);
    expect(archive.lastError.value).toMatch(/^moveRoot: 1 files could not be moved: /);
  });

  it('a move cut short across disks loses nothing, and the retry finishes it with every file once', async () => {
    const { fs, archive } = await filled();
    const target = '/media/usb/Mail';
    // The disk fails after the first message file was copied and before the second one was.
    let copies = 0;
    fs.failWhen = (operation, path) => operation === 'copyFile' && path.startsWith(ROOT) && ++copies > 1;
    const first = await archive.moveRoot(ROOT, target);
    expect(first.complete).toBe(false);
    expect(first.moved).toBe(1);
    expect(first.notMoved.map((entry) => entry.path)).toContain(SECOND);
    expect([...filesBelow(fs, ROOT), ...filesBelow(fs, target)].filter((path) => path.endsWith('.eml')).sort()).toEqual([FILE, SECOND].sort());

    // A half-written copy of the second file lies beside its target.
    fs.put(`${target}/${SECOND}.velmora-move`, new Uint8Array([0, 1]));
    fs.failWhen = undefined;
    const second = await archive.moveRoot(ROOT, target);
    expect(second).toEqual({ complete: true, moved: 2, alreadyThere: 0, notMoved: [] });
    expect(filesBelow(fs, target)).toEqual([SECOND, `${ACCOUNT}/velmora-index.json`, FILE].sort());
    expect(fs.files.get(`${target}/${FILE}`)).toEqual(RAW);
    expect(fs.files.get(`${target}/${SECOND}`)).toEqual(new Uint8Array([0, 1, 2, 255]));
    expect(Object.keys(JSON.parse(fs.text(`${target}/${ACCOUNT}/velmora-index.json`)).files).sort()).toEqual(['m1', 'm2']);
    expect(filesBelow(fs, ROOT)).toEqual(['.DS_Store', 'Photos/holiday.jpg', 'Tax return 2025.pdf']);
  });

  it.each([
    ['does not exist (a disk that is not mounted)', {}, /No such file or directory/],
    ['is refused by the shell (picked in an earlier run)', { refused: ['/media/usb'] }, /forbidden path: \/media\/usb\/Mail/],
  ])('a current folder that %s is no empty archive: the move is not complete and says why', async (_name, options, reason) => {
    const { fs, archive } = setup(options, { enabled: true, folderPath: '/media/usb/Mail' });
    const report = await archive.moveRoot('/media/usb/Mail', '/home/u/New');
    expect(report).toMatchObject({ complete: false, moved: 0, notMoved: [] });
    expect(report.unreadable).toMatch(reason);
    expect(archive.lastError.value).toMatch(/^moveRoot: the current archive folder cannot be read: /);
    expect(fs.folders.has('/home/u/New')).toBe(false);
  });

  it('moves only its own account: another account sharing the folder keeps its files and index', async () => {
    const { fs, archive } = await filled();
    const other = createDesktopArchive({ fs, accountAddress: 'other@example.test', settings: () => ({ enabled: true, folderPath: ROOT }), now: () => NOW });
    await other.saveMessage(message('o1'), { html: '', text: '' }, RAW);
    await other.flush();
    const before = filesBelow(fs, `${ROOT}/other@example.test`);

    expect((await archive.moveRoot(ROOT, '/home/u/New')).complete).toBe(true);
    expect(filesBelow(fs, '/home/u/New').every((path) => path.startsWith(`${ACCOUNT}/`))).toBe(true);
    expect(filesBelow(fs, `${ROOT}/other@example.test`)).toEqual(before);
    expect(before).toContain('velmora-index.json');
    expect(await other.hasMessage('o1')).toBe(true);
  });

  it('reports a new folder it may not create', async () => {
    const { archive } = await filled();
    expect((await archive.moveRoot(ROOT, '/var/Mail')).complete).toBe(true);
    const refused = setup({ refused: ['/var'] });
    refused.fs.put(`${ROOT}/${FILE}`, RAW);
    expect((await refused.archive.moveRoot(ROOT, '/var/Mail')).complete).toBe(false);
    expect(refused.archive.lastError.value).toBe('moveRoot: forbidden path: /var/Mail');
  });
});

describe('folders', () => {
  it.each([
    [{ documents: '/home/u/Documents/' }, '/home/u/Documents/Velmora Mail'],
    [{ documents: 'C:\\Users\\u\\Documents\\' }, 'C:\\Users\\u\\Documents/Velmora Mail'],
    [{}, null],
  ])('the default folder below %j is %j', async (options, expected) => {
    expect(await setup(options).archive.defaultFolder()).toBe(expected);
  });

  it.each([
    [{ picked: '/home/u/Picked' }, '/home/u/Picked'],
    [{ picked: null }, null],
    [{ picked: new Error('no dialog') }, null],
  ])('picking with %j gives %j', async (options, expected) => {
    expect(await setup(options).archive.pickFolder()).toBe(expected);
  });
});
