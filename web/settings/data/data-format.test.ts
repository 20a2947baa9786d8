import { describe, expect, it } from 'vitest';
import { i18n, translatorFor } from '@/i18n';
import {
  exportProgressText,
  formatTransferSize,
  importOutcome,
  normalizeDelegateAddress,
  permissionSummary,
  progressPercent,
  uploadProgressText,
  type Translate,
} from './data-format';

const t: Translate = (key, params) => (params ? i18n.global.t(key, params) : i18n.global.t(key));
const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

describe('transfer sizes and progress', () => {
  it.each([
    [undefined, '0 B'],
    [-1, '0 B'],
    [Number.NaN, '0 B'],
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1.25 * KB, '1.3 KB'],
    [MB - 1, '1024.0 KB'],
    [1.5 * MB, '1.5 MB'],
    [GB, '1.00 GB'],
    [2.345 * GB, '2.35 GB'],
  ])('%s bytes read %s', (bytes, text) => {
    expect(formatTransferSize(bytes, 'en')).toBe(text);
    expect(formatTransferSize(bytes, 'de')).toBe(text.replace('.', ','));
  });

  it.each([
    [512 * KB, 2 * MB, '512.0 KB of 2.0 MB', '512,0 KB von 2,0 MB'],
    [512 * KB, 0, '512.0 KB downloaded', '512,0 KB heruntergeladen'],
    [3 * MB, -1, '3.0 MB downloaded', '3,0 MB heruntergeladen'],
  ])('an export at %s of %s reads %j, in German %j', (received, total, english, german) => {
    expect(exportProgressText(received, total, translatorFor('en'), 'en')).toBe(english);
    expect(exportProgressText(received, total, translatorFor('de'), 'de')).toBe(german);
  });

  it('an upload names what was sent of the whole', () => {
    expect(uploadProgressText(100, 2048, translatorFor('en'), 'en')).toBe('100 B of 2.0 KB');
    expect(uploadProgressText(100, 2048, translatorFor('de'), 'de')).toBe('100 B von 2,0 KB');
  });

  it.each([
    [0, 0],
    [0.004, 0],
    [0.505, 51],
    [1, 100],
    [Number.NaN, 0],
  ])('fraction %s is %s %', (fraction, percent) => {
    expect(progressPercent(fraction)).toBe(percent);
  });
});

describe('import results', () => {
  it.each([
    ['all new', { imported: 10, total: 10, failed: 0 }, 'Imported 10 of 10. 0 failed.', false],
    ['two already present', { imported: 8, total: 10, failed: 0, skipped: 2 }, 'Imported 8 of 10. 0 failed, 2 skipped (already in mailbox).', false],
    ['one broken', { imported: 7, total: 10, failed: 1, skipped: 2 }, 'Imported 7 of 10. 1 failed, 2 skipped (already in mailbox).', true],
    ['a reply without counts', {} as never, 'Imported 0 of 0. 0 failed.', false],
  ])('%s', (_label, result, text, isError) => {
    const outcome = importOutcome(result, t);
    expect(outcome.text).toBe(text);
    expect(outcome.isError).toBe(isError);
  });

  it('lists the first five failures with their position counted from 1', () => {
    const errors = Array.from({ length: 7 }, (_, index) => ({ index: index * 3, error: `bad ${index}` }));
    const outcome = importOutcome({ imported: 0, total: 21, failed: 7, errors }, t);
    expect(outcome.errorLines).toEqual(['#1: bad 0', '#4: bad 1', '#7: bad 2', '#10: bad 3', '#13: bad 4']);
  });

  it('reads German when the catalogue does', () => {
    i18n.global.locale.value = 'de';
    try {
      expect(importOutcome({ imported: 8, total: 10, failed: 0, skipped: 2 }, t).text).toBe(
        '8 von 10 importiert. 0 fehlgeschlagen, 2 übersprungen (bereits im Postfach).',
      );
    } finally {
      i18n.global.locale.value = 'en';
    }
  });
});

describe('delegates', () => {
  it.each([
    [{ read: true, send: true, delete: true, manageLabels: true }, 'read, send, delete, labels'],
    [{ read: false, send: true, delete: false, manageLabels: true }, 'send, labels'],
    [{ read: false, send: false, delete: false, manageLabels: false }, 'none'],
    [undefined, 'none'],
  ])('permissions %j read %j', (permissions, summary) => {
    expect(permissionSummary(permissions, t)).toBe(summary);
  });

  it.each([
    ['  Kim@Example.COM ', 'kim@example.com'],
    ['   ', ''],
  ])('the typed address %j is stored as %j', (typed, stored) => {
    expect(normalizeDelegateAddress(typed)).toBe(stored);
  });
});
