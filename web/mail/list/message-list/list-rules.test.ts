import { describe, expect, it } from 'vitest';
import type { MailMessage } from '@/data/offline';
import { translatorFor } from '@/i18n';
import { buildThread } from '@/mail/workspace/grouping';
import {
  CLASSIC_COLUMNS_KEY,
  CLASSIC_ORDER_KEY,
  readClassicSort,
  readColumnOrder,
  readColumnWidths,
  sortStorageKey,
  writeClassicSort,
} from './list-preferences';
import { classicGridTemplate, nextClassicSort, reorderColumns, resizeTargetFor, resizedWidth } from './classic-columns';
import { buildListRow, conversationMessageIds, sortRows, subjectSortKey } from './list-rows';
import { totalPageCount, localPageCount, effectivePageSize, rowHeight, listLayoutMode, visibleWindow } from './paging';
import { correspondentLabel, formatListDate, pageRangeLabel, readTrashedAt, trashRetentionLabel } from './row-text';
import { swipeActionLook, swipeSides } from './swipe-actions';

function message(overrides: Partial<MailMessage> = {}): MailMessage {
  return {
    _id: 'm1',
    mailboxId: 'mb',
    folder: 'inbox',
    messageId: '<m1@test>',
    fromAddress: 'ann@example.com',
    fromName: 'Ann Lee',
    toAddresses: ['me@example.com'],
    subject: 'Hello',
    preview: 'Preview',
    hasAttachments: false,
    labelSlugs: [],
    isImportant: false,
    attachmentCount: 0,
    sizeBytes: 100,
    isRead: true,
    isStarred: false,
    isSpam: false,
    inReplyTo: '',
    isDraft: false,
    hasDraft: false,
    receivedAt: '2026-03-01T10:00:00.000Z',
    createdAt: '2026-03-01T10:00:00.000Z',
    ...overrides,
  };
}

function memoryStorage(entries: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(entries));
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (key) => map.get(key) ?? null,
    key: (index) => [...map.keys()][index] ?? null,
    removeItem: (key) => void map.delete(key),
    setItem: (key, value) => void map.set(key, String(value)),
  };
}

const blockedStorage = {
  getItem() {
    throw new Error('blocked');
  },
  setItem() {
    throw new Error('blocked');
  },
} as unknown as Storage;

describe('stored table preferences', () => {
  it.each([
    ['nothing stored', undefined, { correspondents: 272, date: 120 }],
    ['valid widths', '{"correspondents":300,"date":100}', { correspondents: 300, date: 100 }],
    ['too wide and too narrow', '{"correspondents":5000,"date":10}', { correspondents: 640, date: 80 }],
    ['non-numeric and fractional', '{"correspondents":"wide","date":99.6}', { correspondents: 272, date: 100 }],
    ['not finite', '{"correspondents":null}', { correspondents: 272, date: 120 }],
    ['invalid JSON', '{oops', { correspondents: 272, date: 120 }],
    ['an array', '[1,2]', { correspondents: 272, date: 120 }],
  ])('widths: %s', (_name, stored, expected) => {
    const storage = memoryStorage(stored === undefined ? {} : { [CLASSIC_COLUMNS_KEY]: stored });
    expect(readColumnWidths(storage)).toEqual(expected);
  });

  it.each([
    ['valid order', '["date","subject","correspondents"]', ['date', 'subject', 'correspondents']],
    ['two entries', '["date","subject"]', ['subject', 'correspondents', 'date']],
    ['a repeated key', '["date","date","subject"]', ['subject', 'correspondents', 'date']],
    ['an unknown key', '["date","from","subject"]', ['subject', 'correspondents', 'date']],
    ['an object', '{"0":"date"}', ['subject', 'correspondents', 'date']],
  ])('order: %s', (_name, stored, expected) => {
    expect(readColumnOrder(memoryStorage({ [CLASSIC_ORDER_KEY]: stored }))).toEqual(expected);
  });

  it.each([
    ['valid', '{"col":"subject","dir":"asc"}', { col: 'subject', dir: 'asc' }],
    ['bad direction', '{"col":"subject","dir":"up"}', { col: 'date', dir: 'desc' }],
    ['bad column', '{"col":"size","dir":"asc"}', { col: 'date', dir: 'desc' }],
    ['text', '"subject"', { col: 'date', dir: 'desc' }],
  ])('sort: %s', (_name, stored, expected) => {
    expect(readClassicSort(memoryStorage({ [sortStorageKey('mb1')]: stored }), 'mb1')).toEqual(expected);
  });

  it('keys the sort by mailbox, "default" without one', () => {
    const storage = memoryStorage();
    writeClassicSort(storage, 'mb1', { col: 'subject', dir: 'asc' });
    writeClassicSort(storage, '', { col: 'correspondents', dir: 'desc' });
    expect(storage.getItem('velmora.classicSort.mb1')).toBe('{"col":"subject","dir":"asc"}');
    expect(readClassicSort(storage, 'mb2')).toEqual({ col: 'date', dir: 'desc' });
    expect(readClassicSort(storage, null)).toEqual({ col: 'correspondents', dir: 'desc' });
  });

  it('falls back to the defaults when storage is blocked, and writes without throwing', () => {
    expect(readColumnOrder(blockedStorage)).toEqual(['subject', 'correspondents', 'date']);
    expect(readColumnWidths(blockedStorage).correspondents).toBe(272);
    expect(() => writeClassicSort(blockedStorage, 'mb', { col: 'date', dir: 'asc' })).not.toThrow();
  });
});

describe('classic table heads', () => {
  it('lays out the grid in the stored order with the subject taking the free width', () => {
    expect(classicGridTemplate(['date', 'subject', 'correspondents'], { correspondents: 300, date: 90 })).toBe(
      '16px 90px minmax(240px, 1fr) 300px',
    );
  });

  it.each([
    ['subject|corr: right column, sign -1', ['subject', 'correspondents', 'date'], 1, { column: 'correspondents', sign: -1 }],
    ['corr|date: right column', ['subject', 'correspondents', 'date'], 2, { column: 'date', sign: -1 }],
    ['date|subject: left column, sign +1', ['date', 'subject', 'correspondents'], 1, { column: 'date', sign: 1 }],
    ['first head has no divider', ['subject', 'correspondents', 'date'], 0, null],
  ] as const)('resize target %s', (_name, order, index, expected) => {
    expect(resizeTargetFor(order, index)).toEqual(expected);
  });

  it('narrows the right-hand column when the divider moves right, within the limits', () => {
    const target = resizeTargetFor(['subject', 'correspondents', 'date'], 1)!;
    expect(resizedWidth(target, 272, 500, 540)).toBe(232);
    expect(resizedWidth(target, 272, 500, 1000)).toBe(96);
    const left = resizeTargetFor(['date', 'subject', 'correspondents'], 1)!;
    expect(resizedWidth(left, 120, 100, 200)).toBe(220);
    expect(resizedWidth(left, 120, 100, 900)).toBe(240);
  });

  it.each([
    ['subject onto date', 'subject', 'date', ['correspondents', 'subject', 'date']],
    ['date onto subject', 'date', 'subject', ['date', 'subject', 'correspondents']],
    ['onto itself', 'date', 'date', ['subject', 'correspondents', 'date']],
  ] as const)('reorders %s', (_name, dragged, target, expected) => {
    expect(reorderColumns(['subject', 'correspondents', 'date'], dragged, target)).toEqual(expected);
  });

  it.each([
    [{ col: 'date', dir: 'desc' }, 'date', { col: 'date', dir: 'asc' }],
    [{ col: 'date', dir: 'asc' }, 'subject', { col: 'subject', dir: 'asc' }],
    [{ col: 'subject', dir: 'asc' }, 'date', { col: 'date', dir: 'desc' }],
    [{ col: 'correspondents', dir: 'asc' }, 'correspondents', { col: 'correspondents', dir: 'desc' }],
  ] as const)('a head click on %j by %s gives %j', (current, column, expected) => {
    expect(nextClassicSort(current, column)).toEqual(expected);
  });
});

describe('sorting rows', () => {
  const context = { threadingEnabled: false, activeFolder: 'inbox', locale: 'en', draftLabel: 'Draft' };
  const rows = [
    message({ _id: 'a', subject: 'Re: Fwd: beta', fromName: 'Zed', receivedAt: '2026-03-03T00:00:00Z' }),
    message({ _id: 'b', subject: 'alpha', fromName: 'amy', receivedAt: '2026-03-02T00:00:00Z' }),
    message({ _id: 'c', subject: 'AW: beta', fromName: 'Bob', receivedAt: 'not a date' }),
    message({ _id: 'd', subject: '  re:RE : Alpha ', fromName: 'Cy', receivedAt: '2026-03-01T00:00:00Z' }),
  ].map((m) => buildListRow(buildThread(m._id, [m], false), context));
  const ids = (list: readonly { id: string }[]) => list.map((row) => row.id);

  it.each([
    [{ col: 'subject', dir: 'asc' }, ['b', 'd', 'a', 'c']],
    [{ col: 'subject', dir: 'desc' }, ['a', 'c', 'b', 'd']],
    [{ col: 'correspondents', dir: 'asc' }, ['b', 'c', 'd', 'a']],
    [{ col: 'date', dir: 'asc' }, ['c', 'd', 'b', 'a']],
  ] as const)('%j (prefixes stripped, ties keep their order)', (sort, expected) => {
    expect(ids(sortRows(rows, sort))).toEqual(expected);
  });

  it('keeps the arriving order for date descending without copying', () => {
    expect(sortRows(rows, { col: 'date', dir: 'desc' })).toBe(rows);
  });

  it('strips runs of reply and forward prefixes', () => {
    expect(subjectSortKey(' Re: fw: SV:Tr: Plan ')).toBe('plan');
    expect(subjectSortKey('Regarding: plan')).toBe('regarding: plan');
  });
});

describe('paging', () => {
  it.each([
    ['120 loaded, total 300, more', 120, 300, true, 3, 6],
    ['50 loaded, total 50, more', 50, 50, true, 1, 2],
    ['no service total, no more', 120, undefined, false, 3, 3],
    ['nothing loaded', 0, 0, false, 1, 1],
    ['service total below loaded', 120, 10, false, 3, 3],
  ])('%s', (_name, rows, serverTotal, more, local, total) => {
    expect(localPageCount(rows, 50)).toBe(local);
    expect(totalPageCount(rows, 50, serverTotal, more)).toBe(total);
  });

  it.each([
    ['en', { page: 3, pageSize: 50, rows: 120, serverTotalCount: 300, hasMoreOnServer: true }, '101-120 of 300'],
    ['en', { page: 1, pageSize: 50, rows: 50, serverTotalCount: 50, hasMoreOnServer: true }, '1-50 of 50+'],
    ['en', { page: 1, pageSize: 50, rows: 50, hasMoreOnServer: true }, '1-50 of 50+'],
    ['en', { page: 21, pageSize: 50, rows: 1234, serverTotalCount: 12345, hasMoreOnServer: true }, '1,001-1,050 of 12,345'],
    ['en', { page: 1, pageSize: 25, rows: 0, serverTotalCount: 10, hasMoreOnServer: false }, ''],
    ['de', { page: 21, pageSize: 50, rows: 1234, serverTotalCount: 12345, hasMoreOnServer: true }, '1.001-1.050 von 12.345'],
    ['de', { page: 1, pageSize: 50, rows: 50, hasMoreOnServer: true }, '1-50 von 50+'],
  ] as const)('range label in %s: %j', (locale, input, expected) => {
    expect(pageRangeLabel(input, translatorFor(locale), locale)).toBe(expected);
  });

  it('takes only 25, 50 or 100 as the page size', () => {
    expect([25, 50, 100, 30, '50', undefined].map(effectivePageSize)).toEqual([25, 50, 100, 50, 50, 50]);
  });

  it('gives each look its row height and maps layouts to looks', () => {
    expect([rowHeight('table', 'compact'), rowHeight('cards'), rowHeight('standard', 'compact'), rowHeight('standard', 'comfortable'), rowHeight('standard', 'cosy')]).toEqual([28, 68, 36, 56, 48]);
    expect(['classic', 'native', 'modern', 'standard', 'other'].map(listLayoutMode)).toEqual(['table', 'table', 'cards', 'standard', 'standard']);
  });

  it('renders a bounded window of rows wherever the list is scrolled', () => {
    expect(visibleWindow(0, 600, 48, 10_000)).toEqual({ first: 0, last: 21 });
    const deep = visibleWindow(48 * 5000, 600, 48, 10_000);
    expect(deep.last - deep.first).toBeLessThan(40);
    expect(visibleWindow(48 * 20_000, 600, 48, 10_000).last).toBe(10_000);
  });
});

describe('row text', () => {
  function threadOf(participants: string[]) {
    const messages = participants.map((name, index) =>
      message({ _id: `p${index}`, fromName: name.includes('@') ? '' : name, fromAddress: name.includes('@') ? name : `x${index}@test` }),
    );
    return buildThread('t', messages, false);
  }

  it.each([
    [['Ann Lee', 'Bob Stone', 'Cy Fox', 'Di Ray'], 'Ann .. Di'],
    [['Ann Lee', 'Bob Stone', 'Cy Fox'], 'Ann, Bob, Cy'],
    [['Ann Lee', 'bob@example.com'], 'Ann, bob'],
  ])('conversation participants %j read %s', (participants, expected) => {
    expect(correspondentLabel(threadOf(participants), { threadingEnabled: true, activeFolder: 'inbox', draftLabel: 'Draft' })).toBe(expected);
  });

  it.each([
    ['inbox, sender name', 'inbox', {}, 'Ann Lee'],
    ['inbox, address only', 'inbox', { fromName: '' }, 'ann@example.com'],
    ['sent, name in the recipient', 'sent', { toAddresses: ['"Bo Diaz" <bo@x.test>'] }, 'Bo Diaz'],
    ['sent, name from contacts', 'sent', { toAddresses: ['CY@X.test'] }, 'Cy Known'],
    ['sent, unknown address', 'sent', { toAddresses: ['<zz@x.test>'] }, 'zz@x.test'],
    ['drafts, no recipient', 'drafts', { toAddresses: [] }, 'Draft'],
  ])('%s', (_name, folder, overrides, expected) => {
    const thread = buildThread('t', [message(overrides)], folder === 'drafts');
    const contacts = [{ email: 'cy@x.test', name: 'Cy Known' }];
    expect(correspondentLabel(thread, { threadingEnabled: false, activeFolder: folder, contacts, draftLabel: 'Draft' })).toBe(expected);
  });

  it.each([
    ['en', ['9:05 AM', 'Jan 2', 'Dec 31, 2025']],
    ['de', ['9:05', '2. Jan.', '31. Dez. 2025']],
  ])('formats dates in %s: today as a time, this year as month and day, else with the year', (locale, expected) => {
    const now = new Date(2026, 5, 15, 18, 0);
    const dates = [new Date(2026, 5, 15, 9, 5), new Date(2026, 0, 2, 9, 5), new Date(2025, 11, 31, 23, 0)];
    // ICU may set a narrow no-break space before the day period.
    expect(dates.map((date) => formatListDate(date.toISOString(), locale, now).replace(/\u202f/g, ' '))).toEqual(expected);
    expect(formatListDate('garbage', locale, now)).toBe('');
  });

  const now = Date.UTC(2026, 5, 30, 12);
  const daysAgo = (days: number) => (now - days * 86_400_000) / 1000;
  it.each([
    ['30 days ago, seconds', daysAgo(30), 'Deleting soon', 'Wird bald gelöscht'],
    ['31 days ago', daysAgo(31), 'Deleting soon', 'Wird bald gelöscht'],
    ['29 days ago', daysAgo(29), '1 day left', 'noch 1 Tag'],
    ['2 days ago', daysAgo(2), '28d left', 'noch 28 T.'],
    ['29 days ago as ISO text', new Date(now - 29 * 86_400_000).toISOString(), '1 day left', 'noch 1 Tag'],
    ['seconds as text', String(daysAgo(10)), '20d left', 'noch 20 T.'],
    ['unreadable', 'soon', '', ''],
  ])('retention: %s', (_name, trashedAt, english, german) => {
    expect(trashRetentionLabel(trashedAt, translatorFor('en'), now)).toBe(english);
    expect(trashRetentionLabel(trashedAt, translatorFor('de'), now)).toBe(german);
  });

  it('reads trashedAt as seconds or ISO text to the same instant', () => {
    expect(readTrashedAt(1_700_000_000)).toBe(readTrashedAt('2023-11-14T22:13:20.000Z'));
  });
});

describe('conversation rows carry all their messages', () => {
  it('expands the latest ids of rows to every message id, once each', () => {
    const context = { threadingEnabled: true, activeFolder: 'inbox', locale: 'en', draftLabel: 'Draft' };
    const rows = [
      buildListRow(buildThread('t1', [message({ _id: 'a3' }), message({ _id: 'a2' }), message({ _id: 'a1' })], false), context),
      buildListRow(buildThread('t2', [message({ _id: 'b1' })], false), context),
    ];
    expect(conversationMessageIds(rows, ['a3', 'b1', 'a3'])).toEqual(['a3', 'a2', 'a1', 'b1']);
    // An id with no row on hand is passed through, so nothing is silently dropped.
    expect(conversationMessageIds(rows, ['zz'])).toEqual(['zz']);
  });

  it('shows a star when any message of the conversation is starred', () => {
    const thread = buildThread('t', [message({ _id: 'n' }), message({ _id: 'o', isStarred: true })], false);
    expect(buildListRow(thread, { threadingEnabled: true, activeFolder: 'inbox', locale: 'en', draftLabel: 'Draft' }).starValue).toBe('yellow-star');
  });
});

describe('swipes per folder', () => {
  it.each([
    ['inbox, defaults', 'inbox', {}, 'delete', 'unread'],
    ['inbox, settings', 'inbox', { swipeLeft: 'archive', swipeRight: 'snooze' }, 'archive', 'snooze'],
    ['inbox, side off', 'inbox', { swipeLeft: 'none', swipeRight: 'read' }, null, 'read'],
    ['trash ignores the settings', 'trash', { swipeLeft: 'archive', swipeRight: 'label' }, 'delete', 'restore'],
    ['spam', 'spam', { swipeLeft: 'none' }, 'delete', 'not-spam'],
  ])('%s', (_name, folder, settings, left, right) => {
    expect(swipeSides(folder, settings)).toEqual({ left, right });
  });

  it('labels the delete side by folder, in the user\'s language', () => {
    const en = translatorFor('en');
    expect(swipeActionLook('delete', 'trash', en)).toEqual({ icon: 'trash', label: 'Delete forever', color: 'bg-red-500' });
    expect(swipeActionLook('delete', 'spam', en)?.label).toBe('Delete forever');
    expect(swipeActionLook('delete', 'inbox', en)?.label).toBe('Trash');
    expect(swipeActionLook('delete', 'inbox', translatorFor('de'))?.label).toBe('Papierkorb');
    expect(swipeActionLook('archive', 'inbox', translatorFor('de'))?.label).toBe('Archivieren');
    expect(swipeActionLook('none', 'inbox', en)).toBeNull();
  });
});
