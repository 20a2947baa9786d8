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
    expect(fs.text(INDEX)).toBe(
      JSON.stringify({ files: { 'a/b': `${ACCOUNT}/inbox/2024/20240229T233000Z-a_b.eml` }, updatedAt: NOW.toISOString() }, null, 2),
    );
    expect(await archive.hasMessage('a/b')).toBe(true);
    expect(await archive.getArchivedIds()).toEqual(new Set(['a/b']));
  });

  it('makes a file from record and body when the service has no raw copy', async () => {
    const { fs, archive } = setup();
    expect(await archive.saveMessage(message('m1'), { html: '', text: 'Hallo' })).toBe('saved');
    const written = fs.text(`${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`);
    expect(written).toContain('Subject: Subject m1\r\n');
    expect(written).toContain('X-Velmora-Archive: synthesized at 2026-03-02T09:00:00.000Z');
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
    expect(indexFiles(fs).m2).toBe(`${ACCOUNT}/inbox/2024/20240229T233000Z-m2.eml`);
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
    expect(await archive.saveMessage(message('m1'), { html: '', text: 'x' })).toBe('failed');
    expect(archive.lastError.value).toBe(`saveMessage: forbidden path: /var/refused/Mail/${ACCOUNT}/velmora-index.json`);
    expect(console.warn).toHaveBeenCalledWith('[mail/archive] saveMessage failed:', expect.any(Error));
    expect(await archive.hasMessage('m1')).toBe(false);

    current.settings = { enabled: true, folderPath: ROOT };
    expect(await archive.saveMessage(message('m1'), { html: '', text: 'x' })).toBe('saved');
    expect(archive.lastError.value).toBeNull();
  });

  it('keeps both entries when the write-through and the backfill save at the same time', async () => {
    const { fs, archive } = setup();
    await Promise.all([
      archive.saveMessage(message('m1'), { html: '', text: '' }, RAW),
      archive.saveMessage(message('m2', '2025-05-05T05:05:05Z', 'sent'), { html: '', text: 'x' }),
      archive.saveMessage(message('m3'), { html: '<p>x</p>', text: '' }),
    ]);
    expect(Object.keys(indexFiles(fs)).sort()).toEqual(['m1', 'm2', 'm3']);
  });

  it('files hostile ids under their own names without touching the index object', async () => {
    const { fs, archive } = setup();
    for (const id of ['__proto__', 'constructor', '../../../../etc/passwd']) {
      expect(await archive.saveMessage(message(id), { html: '', text: 'x' })).toBe('saved');
    }
    expect(Object.keys(indexFiles(fs)).sort()).toEqual(['../../../../etc/passwd', '__proto__', 'constructor']);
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

  it('recovers the entries of a garbled index from the files before the next write', async () => {
    const { fs, archive } = setup();
    await archive.saveMessage(message('m1'), { html: '', text: 'x' });
    await archive.saveMessage(message('m2', '2023-01-01T00:00:00Z', 'sent'), { html: '', text: 'x' });
    fs.put(INDEX, fs.text(INDEX).slice(0, 40));

    expect(await archive.getArchivedIds()).toEqual(new Set(['m1', 'm2']));
    expect(await archive.saveMessage(message('m3'), { html: '', text: 'x' })).toBe('saved');
    expect(indexFiles(fs)).toEqual({
      m1: `${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`,
      m2: `${ACCOUNT}/sent/2023/20230101T000000Z-m2.eml`,
      m3: `${ACCOUNT}/inbox/2024/20240229T233000Z-m3.eml`,
    });
  });

  it('rebuildIndex lists every dated message file under the id in its name', async () => {
    const { fs, archive } = setup();
    const long = 'l'.repeat(60);
    await archive.saveMessage(message(long), { html: '', text: 'x' });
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

describe('moveRoot', () => {
  async function filled() {
    const context = setup({ documents: '/home/u/Documents' });
    await context.archive.saveMessage(message('m1'), { html: '', text: 'x' }, RAW);
    context.fs.put(`${ROOT}/.DS_Store`, 'x');
    return context;
  }

  it.each([
    ['', '/x'],
    ['/x', ''],
    [ROOT, `${ROOT}/`],
    [ROOT, `${ROOT}\\`],
  ])('from %j to %j has nothing to do', async (from, to) => {
    const { fs, archive } = await filled();
    const before = fs.calls.length;
    expect(await archive.moveRoot(from, to)).toBe(true);
    expect(fs.calls.length).toBe(before);
  });

  it.each([`${ROOT}/sub`, `${ROOT}\\sub\\deeper\\`])('refuses %j inside the current folder', async (to) => {
    const { archive } = await filled();
    expect(await archive.moveRoot(`${ROOT}/`, to)).toBe(false);
    expect(archive.lastError.value).toBe(NESTED_MOVE_TEXT);
  });

  it('moves every entry on the same disk by renaming, leaving hidden ones', async () => {
    const { fs, archive } = await filled();
    expect(await archive.moveRoot(ROOT, '/home/u/Elsewhere')).toBe(true);
    expect(fs.files.get(`/home/u/Elsewhere/${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`)).toEqual(RAW);
    expect(fs.files.has(`/home/u/Elsewhere/${ACCOUNT}/velmora-index.json`)).toBe(true);
    expect(fs.files.has(`${ROOT}/.DS_Store`)).toBe(true);
    expect(fs.folders.has(`${ROOT}/${ACCOUNT}`)).toBe(false);
    expect(fs.calls.some((entry) => entry.startsWith('copyFile'))).toBe(false);
  });

  it('copies to another disk and removes the old copy', async () => {
    const { fs, archive } = await filled();
    expect(await archive.moveRoot(ROOT, '/media/usb/Mail')).toBe(true);
    expect(fs.files.get(`/media/usb/Mail/${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`)).toEqual(RAW);
    expect(fs.text(`/media/usb/Mail/${ACCOUNT}/velmora-index.json`)).toContain('"m1"');
    expect([...fs.files.keys()].filter((path) => path.startsWith(`${ROOT}/${ACCOUNT}`))).toEqual([]);
  });

  it('leaves entries that the new folder already has where they are', async () => {
    const { fs, archive } = await filled();
    fs.put(`/home/u/New/${ACCOUNT}/keep.txt`, 'already here');
    expect(await archive.moveRoot(ROOT, '/home/u/New')).toBe(true);
    expect(fs.files.has(`${ROOT}/${ACCOUNT}/inbox/2024/20240229T233000Z-m1.eml`)).toBe(true);
    expect(fs.text(`/home/u/New/${ACCOUNT}/keep.txt`)).toBe('already here');
  });

  it('has nothing to move from a folder that does not exist', async () => {
    const { archive } = setup();
    expect(await archive.moveRoot('/home/u/Gone', '/home/u/New')).toBe(true);
    expect(archive.lastError.value).toBeNull();
  });

  it('reports a new folder it may not create', async () => {
    const { archive } = setup({ refused: ['/var'] });
    expect(await archive.moveRoot(ROOT, '/var/Mail')).toBe(false);
    expect(archive.lastError.value).toBe('moveRoot: forbidden path: /var/Mail');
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
