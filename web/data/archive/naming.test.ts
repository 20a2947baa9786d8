import { describe, expect, it } from 'vitest';
import { archiveLocation, idFromArchiveFileName, isSameOrInside, sanitizeArchiveSegment } from './naming';

const NOW = new Date('2026-03-02T09:00:00Z');

describe('sanitizeArchiveSegment', () => {
  it.each([
    ['user:name@example.test', 'user_name@example.test'],
    ['a/b\\c', 'a_b_c'],
    ['a<>|"?*b', 'a_b'],
    ['..', '_'],
    ['../../etc', '_.._etc'],
    ['.hidden', 'hidden'],
    ['name. . ', 'name'],
    ['   ', '_'],
    ['', '_'],
    ['in\u0000box', 'in_box'],
    ['line\r\nbreak', 'line__break'],
    ['con', '_con'],
    ['CON.txt', '_CON.txt'],
    ['Nul', '_Nul'],
    ['aux.', '_aux'],
    ['com1', '_com1'],
    ['lpt9.eml', '_lpt9.eml'],
    ['com0', 'com0'],
    ['console', 'console'],
    ['Tools.app', 'Tools.app.mail'],
    ['archive.ZIP', 'archive.ZIP.mail'],
    ['Photos.photoslibrary', 'Photos.photoslibrary.mail'],
    ['report.pages.txt', 'report.pages.txt'],
  ])('%j becomes %j', (input, expected) => {
    expect(sanitizeArchiveSegment(input)).toBe(expected);
  });

  it('cuts long names to 64 characters before trimming the end', () => {
    expect(sanitizeArchiveSegment('x'.repeat(200))).toBe('x'.repeat(64));
    expect(sanitizeArchiveSegment(`${'y'.repeat(63)}.zzz`)).toBe('y'.repeat(63));
  });
});

describe('archiveLocation', () => {
  it.each([
    {
      name: 'a slash in the id',
      message: { _id: 'a/b', folder: 'inbox', receivedAt: '2024-02-29T23:30:00Z' },
      path: 'me@example.test/inbox/2024/20240229T233000Z-a_b.eml',
    },
    {
      name: 'a long id cut to 48 characters',
      message: { _id: 'i'.repeat(60), folder: 'sent', receivedAt: '2025-01-02T03:04:05.678Z' },
      path: `me@example.test/sent/2025/20250102T030405Z-${'i'.repeat(48)}.eml`,
    },
    {
      name: 'no folder and no id',
      message: { receivedAt: '2025-06-01T00:00:00Z' },
      path: 'me@example.test/inbox/2025/20250601T000000Z-unknown.eml',
    },
    {
      name: 'a date that is not one',
      message: { _id: 'm1', folder: 'inbox', receivedAt: 'yesterday-ish' },
      path: 'me@example.test/inbox/undated/undated-m1.eml',
    },
    {
      name: 'no date at all (the current time)',
      message: { _id: 'm2', folder: 'Projects' },
      path: 'me@example.test/Projects/2026/20260302T090000Z-m2.eml',
    },
    {
      name: 'a custom folder named like a device',
      message: { _id: 'm3', folder: 'con', receivedAt: '2024-01-01T00:00:00Z' },
      path: 'me@example.test/_con/2024/20240101T000000Z-m3.eml',
    },
    {
      // Named by the part that stays when the read state renames the message.
      name: 'a maildir file name, read or not',
      message: { _id: '1772442000.42.velmora:2,S', folder: 'inbox', receivedAt: '2026-03-02T09:00:00Z' },
      path: 'me@example.test/inbox/2026/20260302T090000Z-1772442000.42.velmora.eml',
    },
    {
      name: 'the second message on the same name',
      message: { _id: 'a/b', folder: 'inbox', receivedAt: '2024-02-29T23:30:00Z' },
      copy: 2,
      path: 'me@example.test/inbox/2024/20240229T233000Z-a_b~2.eml',
    },
    {
      name: 'the twelfth message on a long name, cut to make room',
      message: { _id: 'l'.repeat(60), folder: 'inbox', receivedAt: '2024-02-29T23:30:00Z' },
      copy: 12,
      path: `me@example.test/inbox/2024/20240229T233000Z-${'l'.repeat(45)}~12.eml`,
    },
  ])('$name', ({ message, path, copy }) => {
    expect(archiveLocation('me@example.test', message, NOW, copy).relativePath).toBe(path);
  });

  // Whatever the service or the user hands over, a message lands exactly four plain segments
  // below the root.
  it.each([
    ['..', '..', '..'],
    ['../../../etc/passwd', '../..', '/etc'],
    ['\u0000', '\u0000', 'a\u0000b'],
    ['.', '.', '.'],
    ['x'.repeat(5000), '/'.repeat(300), 'C:\\Windows\\System32'],
    ['__proto__', 'NUL', 'LPT1'],
  ])('hostile id %j in folder %j for account %j stays inside its own folders', (id, folder, account) => {
    const location = archiveLocation(account, { _id: id, folder, receivedAt: '2024-02-29T23:30:00Z' }, NOW);
    const segments = location.relativePath.split('/');
    expect(segments).toHaveLength(4);
    for (const segment of segments) {
      expect(segment).not.toMatch(/^\.*$/);
      expect(segment).not.toMatch(/[\\/:*?"<>|]/);
      expect([...segment].every((ch) => ch.charCodeAt(0) >= 0x20)).toBe(true);
      expect(segment.length).toBeLessThanOrEqual(80);
      expect(segment).not.toMatch(/^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i);
    }
    expect(segments[3]).toMatch(/^20240229T233000Z-[A-Za-z0-9._-]{1,48}\.eml$/);
  });
});

describe('idFromArchiveFileName', () => {
  it.each([
    ['20240229T233000Z-a_b.eml', 'a_b'],
    // Older versions named files after the whole id, read flags included.
    ['20240229T233000Z-1772442000.42.velmora_2_S.eml', '1772442000.42.velmora'],
    ['20240229T233000Z-1772442000.42.velmora_2_.eml', '1772442000.42.velmora'],
    ['20240229T233000Z-a_b~2.eml', 'a_b~2'],
    [`20240229T233000Z-${'i'.repeat(48)}.eml`, 'i'.repeat(48)],
    [`20240229T233000Z-${'i'.repeat(49)}.eml`, null],
    ['undated-m1.eml', null],
    ['20240229T233000Z-a_b.eml.tmp', null],
    ['20240229T233000Z-.eml', null],
    ['notes.eml', null],
  ])('%j gives %j', (name, id) => {
    expect(idFromArchiveFileName(name)).toBe(id);
  });
});

describe('isSameOrInside', () => {
  it.each([
    ['/home/u/Mail', '/home/u/Mail/sub', true],
    ['C:\\Mail', 'C:\\Mail\\sub\\', true],
    ['C:\\Mail', 'C:/Mail/sub', true],
    ['/home/u/Mail', '/home/u/Mail2', false],
    ['/home/u/Mail/', '/home/u/Mail', true],
    ['/home/u/Mail/sub', '/home/u/Mail', false],
  ])('%j holds %j: %s', (outer, inner, expected) => {
    expect(isSameOrInside(outer, inner)).toBe(expected);
  });
});
