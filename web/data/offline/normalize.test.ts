import { afterEach, describe, expect, it, vi } from 'vitest';
import { hasMappedDateOnly, normalizeApiMessage, resolveOfflineMode } from './index';

const map = (record: Record<string, unknown>, folder = 'inbox') => normalizeApiMessage(record, folder, 'mb1');

afterEach(() => vi.useRealTimers());

describe('normalizeApiMessage', () => {
  it('maps a full service record', () => {
    const mapped = map({
      filename: 'f1.eml', id: 'x', messageId: '<m@x>', from: 'ann@example.com', fromName: 'Ann',
      to: ['bob@example.com'], subject: '  Hello  ', preview: ' hi ', hasAttachments: true,
      labelSlugs: ['work'], attachmentCount: 2, size: 1234, isRead: true, isStarred: false,
      threadId: 't1', inReplyTo: '<p@x>', isDraft: false, hasDraft: true, trashedAt: '2026-01-02',
      date: '2026-01-01T10:00:00.000Z',
    });
    expect(mapped).toEqual({
      _id: 'f1.eml', mailboxId: 'mb1', folder: 'inbox', messageId: '<m@x>', fromAddress: 'ann@example.com',
      fromName: 'Ann', toAddresses: ['bob@example.com'], subject: 'Hello', preview: 'hi', hasAttachments: true,
      labelSlugs: ['work'], isImportant: false, attachmentCount: 2, sizeBytes: 1234, isRead: true,
      isStarred: false, isSpam: false, threadId: 't1', inReplyTo: '<p@x>', isDraft: false, hasDraft: true,
      trashedAt: '2026-01-02', receivedAt: '2026-01-01T10:00:00.000Z', createdAt: '2026-01-01T10:00:00.000Z',
    });
  });

  it.each([
    ['a list', ['a@x', 'b@x'], ['a@x', 'b@x']],
    ['a JSON list in text', '["a@x","b@x"]', ['a@x', 'b@x']],
    ['a plain address', 'a@x', ['a@x']],
    ['text that only looks like JSON', '[broken', ['[broken']],
    ['nothing', undefined, []],
    ['an empty text', '', []],
  ])('maps `to` given as %s', (_label, to, expected) => {
    expect(map({ filename: 'f', to }).toAddresses).toEqual(expected);
  });

  it.each([
    [' (draft) ', '(No Subject)'],
    ['(DRAFT)', '(No Subject)'],
    ['(no subject)', '(No Subject)'],
    ['   ', '(No Subject)'],
    [undefined, '(No Subject)'],
    ['(Draft) plans', '(Draft) plans'],
  ])('maps the subject %j to %j', (subject, expected) => {
    expect(map({ filename: 'f', subject }).subject).toBe(expected);
  });

  it.each([
    ['flags win over isRead/isStarred', { flags: { seen: false, flagged: true }, isRead: true, isStarred: false }, false, true],
    ['empty flags mean unread and unstarred', { flags: {}, isRead: true, isStarred: true }, false, false],
    ['no flags: isRead/isStarred', { isRead: true, isStarred: true }, true, true],
  ])('%s', (_label, record, isRead, isStarred) => {
    expect(map({ filename: 'f', ...record })).toMatchObject({ isRead, isStarred });
  });

  it.each([
    [['work', 'important'], true],
    [['work'], false],
    ['important', false],
  ])('labels %j set isImportant %s', (labelSlugs, expected) => {
    expect(map({ filename: 'f', labelSlugs }).isImportant).toBe(expected);
  });

  it.each([
    ['an address', ' ann@example.com ', 'ann@example.com'],
    ['a blank text', '  ', undefined],
    ['nothing', undefined, undefined],
  ])('keeps where a read receipt goes, given %s', (_label, dispositionNotificationTo, expected) => {
    const mapped = map({ filename: 'f', dispositionNotificationTo });
    expect(mapped.dispositionNotificationTo).toBe(expected);
    expect('dispositionNotificationTo' in mapped).toBe(expected !== undefined);
  });

  it.each([
    ['spam', true],
    ['junk', true],
    ['inbox', false],
  ])('folder %s marks spam %s', (folder, expected) => {
    expect(map({ filename: 'f' }, folder).isSpam).toBe(expected);
  });

  it.each([
    ['ISO text', '2026-03-01T08:00:00.000Z', '2026-03-01T08:00:00.000Z'],
    ['epoch seconds', 1_772_352_000, '2026-03-01T08:00:00.000Z'],
    ['epoch milliseconds', 1_772_352_000_000, '2026-03-01T08:00:00.000Z'],
    ['other text kept as text', 'Sun, 1 Mar 2026 08:00:00 +0000', 'Sun, 1 Mar 2026 08:00:00 +0000'],
  ])('turns a date given as %s into receivedAt and createdAt', (_label, date, expected) => {
    const mapped = map({ filename: 'f', date });
    expect(mapped.receivedAt).toBe(expected);
    expect(mapped.createdAt).toBe(expected);
    expect(hasMappedDateOnly(mapped)).toBe(false);
  });

  it('gives a record without a date the current time and marks it as such', () => {
    vi.useFakeTimers({ now: new Date('2026-05-05T05:05:05.000Z') });
    const mapped = map({ filename: 'f' });
    expect(mapped.receivedAt).toBe('2026-05-05T05:05:05.000Z');
    expect(mapped.createdAt).toBe('2026-05-05T05:05:05.000Z');
    expect(hasMappedDateOnly(mapped)).toBe(true);
  });

  it('takes the id from filename, then id, and the draft file name only for drafts', () => {
    expect(map({ id: 'only-id' })._id).toBe('only-id');
    expect(map({})._id).toBe('');
    expect(map({ filename: 'd.eml', isDraft: true }).draftFilename).toBe('d.eml');
    expect(map({ filename: 'd.eml' }).draftFilename).toBeUndefined();
    expect(map({ fromAddress: 'z@x' }).fromAddress).toBe('z@x');
  });
});

describe('resolveOfflineMode', () => {
  it.each([
    ['no record', undefined, 'recent'],
    ['an explicit mode', { enabled: false, mode: 'full' }, 'full'],
    ['enabled', { enabled: true }, 'recent'],
    ['disabled', { enabled: false }, 'online-only'],
    ['no boolean enabled', { syncDays: 7 }, 'recent'],
  ] as const)('%s gives %s', (_label, settings, expected) => {
    expect(resolveOfflineMode(settings)).toBe(expected);
  });
});
