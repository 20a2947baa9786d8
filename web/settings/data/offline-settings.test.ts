import { describe, expect, it } from 'vitest';
import type { OfflineSettings } from '@/data/mailbox-settings';
import { translatorFor } from '@/i18n';
import {
  formatStorageSize,
  nextArchiveRecord,
  nextOfflineRecord,
  patchForEnabled,
  patchForWindow,
  storageWarning,
  windowChoice,
} from './offline-settings';

const STORED: OfflineSettings = {
  enabled: true,
  mode: 'recent',
  syncDays: 90,
  downloadAttachments: true,
  archive: { enabled: true, folderPath: '/home/u/Mail', format: 'eml', mirrorFolders: false },
};

describe('the records the controls store', () => {
  it.each([
    ['offline off', undefined, patchForEnabled(false), { enabled: false, syncDays: 30, downloadAttachments: false, mode: 'online-only' }],
    ['offline on', undefined, patchForEnabled(true), { enabled: true, syncDays: 30, downloadAttachments: false, mode: 'recent' }],
    ['everything', { ...STORED, enabled: false }, patchForWindow('all'), { ...STORED, enabled: true, mode: 'full' }],
    ['90 days after everything', { ...STORED, mode: 'full', syncDays: 7 }, patchForWindow(90), { ...STORED, syncDays: 90, mode: 'recent' }],
    ['a window that is not offered', STORED, patchForWindow(45), { ...STORED, syncDays: 30, mode: 'recent' }],
    ['attachments', STORED, { downloadAttachments: false }, { ...STORED, downloadAttachments: false }],
  ] as const)('%s', (_name, current, patch, expected) => {
    expect(nextOfflineRecord(current as OfflineSettings | undefined, patch)).toEqual(expected);
  });

  it('switching offline access off and on keeps the chosen window and ends in mode "recent"', () => {
    const off = nextOfflineRecord(STORED, patchForEnabled(false));
    const on = nextOfflineRecord(off, patchForEnabled(true));
    expect(on).toMatchObject({ enabled: true, mode: 'recent', syncDays: 90 });
    expect(windowChoice(on)).toBe(90);
  });

  it.each([
    ['a first folder', undefined, { enabled: true, folderPath: '/d' }, { enabled: true, folderPath: '/d', format: 'eml', mirrorFolders: true }],
    ['switching off', STORED, { enabled: false }, { enabled: false, folderPath: '/home/u/Mail', format: 'eml', mirrorFolders: false }],
    ['a new folder', STORED, { folderPath: '/e', enabled: true }, { enabled: true, folderPath: '/e', format: 'eml', mirrorFolders: false }],
  ] as const)('archive: %s', (_name, current, patch, archive) => {
    const next = nextArchiveRecord(current as OfflineSettings | undefined, patch);
    expect(next.archive).toEqual(archive);
    expect(next).toMatchObject({ enabled: current?.enabled ?? false, syncDays: current?.syncDays ?? 30 });
  });
});

describe('windowChoice', () => {
  it.each([
    [undefined, 30],
    [{ enabled: true, syncDays: 7, downloadAttachments: false }, 7],
    [{ enabled: true, syncDays: 45, downloadAttachments: false }, 30],
    [{ enabled: true, mode: 'full', syncDays: 7, downloadAttachments: false }, 'all'],
    [{ enabled: false, mode: 'online-only', syncDays: 90, downloadAttachments: false }, 90],
  ] as const)('%j shows %j', (offline, expected) => {
    expect(windowChoice(offline as OfflineSettings | undefined)).toBe(expected);
  });
});

describe('browser storage texts', () => {
  it.each([
    [0, '0 bytes', '0 Bytes'],
    [1023, '1023 bytes', '1023 Bytes'],
    [1536, '1.5 KB', '1,5 KB'],
    [5 * 1_048_576, '5.0 MB', '5,0 MB'],
    [2.25 * 1_073_741_824, '2.3 GB', '2,3 GB'],
  ])('%d bytes read %s, in German %s', (bytes, english, german) => {
    expect(formatStorageSize(bytes, translatorFor('en'), 'en')).toBe(english);
    expect(formatStorageSize(bytes, translatorFor('de'), 'de')).toBe(german);
  });

  it.each([
    [85, 100, 'Cache is using 85% of available browser storage. Reduce the sync window or clear the cache to make room.'],
    [79, 100, null],
    [795, 1000, 'Cache is using 80% of available browser storage. Reduce the sync window or clear the cache to make room.'],
    [50, 0, null],
    [50, undefined, null],
  ])('%d used of %s warns %j', (used, quota, warning) => {
    expect(storageWarning(used, quota, translatorFor('en'))).toBe(warning);
  });
});
