import { afterEach, describe, expect, it } from 'vitest';
import { setLocale } from '@/i18n';
import {
  folderBadge,
  headerDate,
  indicesHiddenByCounter,
  initiallyCollapsed,
  offersReplyAll,
  originalText,
  readReceiptAddress,
  recipientSummary,
  visibleThreadItems,
  type ViewMessage,
} from './thread-model';

const numbers = (n: number) => Array.from({ length: n }, (_, i) => i + 1);
const shape = (n: number) =>
  visibleThreadItems(numbers(n), false).map((item) => (item.kind === 'counter' ? `+${item.hidden}` : String(item.message)));

describe('visible messages of a conversation', () => {
  it.each([
    [4, ['1', '2', '3', '4']],
    [5, ['1', '+2', '4', '5']],
    [11, ['1', '+7', '9', '10', '11']],
    [20, ['1', '+15', '17', '18', '19', '20']],
    [40, ['1', '+33', '35', '36', '37', '38', '39', '40']],
  ])('%i messages show %j', (n, expected) => {
    expect(shape(n)).toEqual(expected);
  });

  it('shows every message once expanded, and the counter collapses the second to the eighth of eleven', () => {
    expect(visibleThreadItems(numbers(11), true)).toHaveLength(11);
    expect(indicesHiddenByCounter(11)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(indicesHiddenByCounter(3)).toEqual([]);
  });

  it('starts with all but the last read message collapsed, and never the last', () => {
    const msgs = [
      { _id: 'a', isRead: true },
      { _id: 'b', isRead: true },
      { _id: 'c', isRead: false },
    ];
    expect([...initiallyCollapsed(msgs)]).toEqual(['a']);
    expect([...initiallyCollapsed([{ _id: 'only', isRead: true }])]).toEqual([]);
  });
});

describe('recipient summary', () => {
  it.each([
    [[], ''],
    [['me@x.test'], 'to me'],
    [['Me Myself <ME@x.test>', 'bo@x.test'], 'to me and 1 other'],
    [['me@x.test', 'a@x.test', 'b@x.test'], 'to me and 2 others'],
    [['Ann Lee <ann@x.test>'], 'to Ann Lee'],
    [['"Ann Lee" <ann@x.test>', 'bo@x.test'], 'to Ann Lee and 1 other'],
    [['ann@x.test', 'bo@x.test', 'cy@x.test'], 'to ann@x.test and 2 others'],
  ])('%j reads %j', (recipients, expected) => {
    expect(recipientSummary(recipients, 'me@x.test')).toBe(expected);
  });
});

describe('reply all offer', () => {
  it.each([
    [{ fromAddress: 'ann@x.test', toAddresses: ['me@x.test'] }, false],
    [{ fromAddress: 'ann@x.test', toAddresses: ['me@x.test', 'bo@x.test'] }, true],
    [{ fromAddress: 'ann@x.test', toAddresses: [' ANN@x.test '], ccAddresses: ['me@x.test'] }, false],
    [{ fromAddress: 'ann@x.test', toAddresses: ['me@x.test'], ccAddresses: ['cy@x.test'] }, true],
  ])('%j → %s', (message, offered) => {
    expect(offersReplyAll(message, 'me@x.test')).toBe(offered);
  });
});

describe('folder badge', () => {
  afterEach(() => setLocale('en'));

  it.each([
    ['INBOX', 'Inbox', 'Posteingang'],
    ['junk', 'Spam', 'Spam'],
    ['trash', 'Trash', 'Papierkorb'],
    ['allmail', 'All mail', 'Alle Nachrichten'],
    ['all-mail', 'All mail', 'Alle Nachrichten'],
    ['receipts', 'Receipts', 'Receipts'],
    ['', '', ''],
  ])('%s → %s, in German %s', (slug, english, german) => {
    expect(folderBadge(slug)).toBe(english);
    setLocale('de');
    expect(folderBadge(slug)).toBe(german);
  });
});

describe('header date', () => {
  const now = new Date(2026, 2, 10, 12, 0);
  it.each([
    [new Date(2026, 2, 10, 7, 5), '07:05'],
    [new Date(2026, 2, 10, 0, 30), '00:30'],
    [new Date(2026, 2, 9, 23, 0), '1 day ago'],
    [new Date(2026, 2, 3, 8, 0), '7 days ago'],
  ])('%s reads %s', (date, text) => {
    expect(headerDate(date.toISOString(), now)).toBe(text);
  });

  it('follows the app language, not the browser', () => {
    setLocale('de');
    try {
      expect(headerDate(new Date(2026, 2, 9, 23, 0).toISOString(), now)).toBe('vor 1 Tag');
      expect(headerDate(new Date(2026, 2, 5, 8, 0).toISOString(), now)).toBe('vor 5 Tagen');
      expect(headerDate(new Date(2026, 1, 1).toISOString(), now)).toBe('1. Feb.');
    } finally {
      setLocale('en');
    }
  });

  it('gives month and day beyond a week', () => {
    expect(headerDate(new Date(2026, 1, 1).toISOString(), now)).toMatch(/Feb/);
  });
});

describe('read receipt address', () => {
  it.each([
    [{ dispositionNotificationTo: 'a@x.test' }, 'a@x.test'],
    [{ headers: { 'DISPOSITION-NOTIFICATION-TO': 'b@x.test' } }, 'b@x.test'],
    [{ headers: [{ name: 'disposition-notification-to', value: 'c@x.test' }] }, 'c@x.test'],
    [{ headers: { Subject: 'x' } }, ''],
    [{}, ''],
  ])('%j → %j', (message, address) => {
    expect(readReceiptAddress(message)).toBe(address);
  });
});

it('writes the original source lines as plain text', () => {
  const text = originalText({
    fromName: 'Ann',
    fromAddress: 'ann@x.test',
    toAddresses: ['me@x.test', 'bo@x.test'],
    subject: '<b>Hi</b>',
    receivedAt: '2026-03-10T07:05:00Z',
    messageId: '<m1@x.test>',
    folder: 'inbox',
    sizeBytes: 0,
    isRead: true,
    isStarred: false,
    isSpam: false,
    bodyHtml: '',
    bodyText: 'hello',
  } as unknown as ViewMessage);
  expect(text.split('\n')).toEqual([
    'From: Ann <ann@x.test>',
    'To: me@x.test, bo@x.test',
    'Subject: <b>Hi</b>',
    'Date: 2026-03-10T07:05:00Z',
    'Message-ID: <m1@x.test>',
    '',
    '--- Headers ---',
    'Folder: inbox',
    'Size: 0 bytes',
    'Read: true',
    'Starred: false',
    'Spam: false',
    'Spam Score: N/A',
    '',
    '--- Body (HTML) ---',
    '(none)',
    '',
    '--- Body (Text) ---',
    'hello',
  ]);
});
