import { describe, expect, it } from 'vitest';
import { message } from '@/data/offline/test-fixture';
import type { MailMessage } from '@/data/offline';
import { conversationKey, conversationOf, groupConversations, normalizeThreadSubject, sortNewestFirst } from './grouping';

const ANN = 'ann@example.com';
const BOB = 'bob@example.com';

function mail(id: string, at: string, subject: string, from = ANN, to = [BOB], extra: Partial<MailMessage> = {}): MailMessage {
  return message(id, extra.folder ?? 'inbox', `2026-03-0${at}T10:00:00Z`, { subject, fromAddress: from, toAddresses: to, ...extra });
}

describe('conversation key', () => {
  it.each([
    ['Re: Fwd: RE[2]: Budget', 'budget'],
    ['AW: Budget', 'budget'],
    ['Antw : Budget', 'budget'],
    ['  re :  fw[12]: SV: Quarterly   Budget  ', 'quarterly budget'],
    ['Rif: Tr: Vs: WG: r: Budget', 'budget'],
    ['Budget Re: later', 'budget re: later'],
    ['Reply: budget', 'reply: budget'],
    ['Re:', ''],
    ['', ''],
  ])('normalises %j to %j', (subject, expected) => {
    expect(normalizeThreadSubject(subject)).toBe(expected);
  });

  it('joins a reply to its original between the same people in any order and case', () => {
    const original = mail('a', '1', 'budget', ANN, [BOB]);
    const reply = mail('b', '2', 'Re: Fwd: RE[2]: Budget', ' BOB@Example.com ', ['Ann@EXAMPLE.com']);
    expect(conversationKey(reply)).toBe(conversationKey(original));
    expect(conversationKey(original)).toBe(`budget|${ANN},${BOB}`);
  });

  it('keeps the same subject between other people apart, and ignores Cc', () => {
    const original = mail('a', '1', 'Budget');
    expect(conversationKey(mail('b', '2', 'Re: Budget', 'carol@example.com', [BOB]))).not.toBe(conversationKey(original));
  });

  it.each([
    ['the thread id', { threadId: 't-9' }, 't-9'],
    ['the message id without a thread id', {}, 'x'],
  ])('falls back to %s for an empty subject', (_, extra, key) => {
    expect(conversationKey(mail('x', '1', 'RE: ', ANN, [BOB], extra))).toBe(key);
  });
});

describe('grouping into rows', () => {
  const inbox = [
    mail('b3', '5', 'Re: Budget', BOB, [ANN], { isRead: true }),
    mail('lunch', '4', 'Lunch', ANN, [BOB], { isStarred: true }),
    mail('b1', '2', 'Budget', ANN, [BOB], { hasAttachments: true }),
  ];

  it('groups by key, newest first, with the row fields', () => {
    const rows = groupConversations(inbox, { threading: true, folder: 'inbox' });
    expect(rows.map((row) => row.messages.map((m) => m._id))).toEqual([['b3', 'b1'], ['lunch']]);
    expect(rows[0]).toMatchObject({ count: 2, hasUnread: true, hasAttachments: true, hasStarred: false, participants: ['Ann'] });
    expect(rows[0].latest._id).toBe('b3');
    expect(rows[1]).toMatchObject({ threadId: 'lunch|ann@example.com,bob@example.com', hasStarred: true });
  });

  it('makes every message its own row when conversations are off', () => {
    const rows = groupConversations(inbox, { threading: false, folder: 'inbox' });
    expect(rows.map((row) => [row.threadId, row.count])).toEqual([['b3', 1], ['lunch', 1], ['b1', 1]]);
  });

  it('lets Sent companions join inbox conversations only, never start one, and re-orders by latest', () => {
    const companions = [
      mail('sent-reply', '6', 'Re: Budget', ANN, [BOB], { folder: 'sent', isRead: true }),
      mail('sent-alone', '9', 'Holiday plans', ANN, ['carol@example.com'], { folder: 'sent' }),
      mail('sent-draft', '7', 'Re: Lunch', ANN, [BOB], { folder: 'drafts', isDraft: true }),
      inbox[1],
    ];
    const rows = groupConversations(inbox, { threading: true, folder: 'inbox', companions });
    expect(rows.map((row) => row.messages.map((m) => m._id))).toEqual([['sent-reply', 'b3', 'b1'], ['lunch']]);

    for (const other of [{ folder: 'sent' }, { folder: 'inbox', searching: true }]) {
      const plain = groupConversations(inbox, { threading: true, companions, ...other });
      expect(plain.flatMap((row) => row.messages.map((m) => m._id))).not.toContain('sent-reply');
    }
  });

  it('moves each row whose newest message is now a companion up to its place, keeping the others in order', () => {
    const list = [mail('a', '8', 'Alpha'), mail('b', '6', 'Beta'), mail('c', '4', 'Gamma'), mail('d', '2', 'Delta')];
    const companions = [
      mail('d-reply', '7', 'Re: Delta', BOB, [ANN], { folder: 'sent' }),
      mail('c-reply', '9', 'Re: Gamma', BOB, [ANN], { folder: 'sent' }),
      mail('b-older', '1', 'Re: Beta', BOB, [ANN], { folder: 'sent' }),
    ];
    const rows = groupConversations(list, { threading: true, folder: 'inbox', companions });
    expect(rows.map((row) => row.messages.map((m) => m._id))).toEqual([
      ['c-reply', 'c'],
      ['a'],
      ['d-reply', 'd'],
      ['b', 'b-older'],
    ]);
  });

  it('shows no unread row in drafts, and counts a draft or a pending draft as no unread', () => {
    const drafts = [mail('d1', '3', 'Plan', ANN, [BOB], { folder: 'drafts', isDraft: true, isRead: false })];
    expect(groupConversations(drafts, { threading: true, folder: 'drafts' })[0].hasUnread).toBe(false);
    const withDraft = [mail('r', '3', 'Plan', ANN, [BOB], { hasDraft: true })];
    expect(groupConversations(withDraft, { threading: true, folder: 'inbox' })[0]).toMatchObject({ hasUnread: false, hasDraft: true });
  });
});

describe('order', () => {
  it('orders messages of the same second by id, whatever order they came in', () => {
    const a = mail('a', '1', 'One');
    const b = mail('b', '1', 'Two');
    const c = mail('c', '2', 'Three');
    expect(sortNewestFirst([a, b, c]).map((m) => m._id)).toEqual(['c', 'b', 'a']);
    expect(sortNewestFirst([c, b, a]).map((m) => m._id)).toEqual(['c', 'b', 'a']);
  });
});

describe('the open conversation', () => {
  it('takes matching messages from any folder of the source plus inbox companions, oldest first', () => {
    const source = [
      mail('in2', '5', 'Re: Budget', BOB, [ANN]),
      mail('arch', '1', 'Budget', ANN, [BOB], { folder: 'archive' }),
      mail('other', '3', 'Lunch'),
    ];
    const companions = [mail('sent', '4', 'RE: budget', ANN, [BOB], { folder: 'sent' })];
    expect(conversationOf(source[0], source, { threading: true, companions }).map((m) => m._id)).toEqual(['arch', 'sent', 'in2']);
    expect(conversationOf(source[0], source, { threading: false, companions }).map((m) => m._id)).toEqual(['in2']);
  });
});

describe('grouping a mixed folder', () => {
  // What the rows must be, written the slow and obvious way: messages with one conversation key
  // form a row, companions join rows that exist (once, never as drafts), every row newest first,
  // and rows ordered by their newest message.
  function expectedRows(newestFirst: MailMessage[], companions: MailMessage[]): string[][] {
    const byKey = new Map<string, MailMessage[]>();
    for (const item of newestFirst) {
      const key = conversationKey(item);
      byKey.set(key, [...(byKey.get(key) ?? []), item]);
    }
    for (const companion of companions) {
      const members = byKey.get(conversationKey(companion));
      if (members && !companion.isDraft && !members.some((member) => member._id === companion._id)) members.push(companion);
    }
    const rows = [...byKey.values()].map((members) => sortNewestFirst(members));
    const order = sortNewestFirst(rows.map((members) => members[0]));
    return order.map((latest) => rows.find((members) => members[0] === latest)!.map((member) => member._id));
  }

  // A fixed generator: subjects with prefixes, blanks and case; addresses in several spellings,
  // empty or repeated; several recipients; same-second dates, one instant written three ways and
  // a date that does not parse; drafts and repeats among companions.
  function mixedFolder(seed: number) {
    let state = seed;
    const pick = <T,>(items: readonly T[]): T => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return items[state % items.length];
    };
    const subjects = ['Budget', 'Re: budget', 'AW:  Budget ', 'Lunch', 'RE[2]: Fwd: Lunch', '', 'Re:', 'Plan  B', 'plan b'];
    const people = [ANN, BOB, ' Ann@Example.com', 'BOB@example.com ', 'carol@example.com', '', ' '];
    const recipients = [[BOB], [ANN], [], [''], [BOB, 'carol@example.com'], ['carol@example.com', ANN, BOB], [ANN, ANN]];
    const times = [
      ...['2026-03-01T10:00:00.000Z', '2026-03-01T10:00:00Z', '2026-03-01T11:00:00+01:00'],
      ...['2026-03-01T10:01:00.000Z', '2026-03-02T10:00:00.000Z', '2026-03-02T10:01:00Z', '2026-03-03T09:59:59.999Z'],
      'not a date',
    ];
    const make = (folder: string, index: number, extra: Partial<MailMessage> = {}) =>
      message(`${folder}-${index}`, folder, pick(times), {
        subject: pick(subjects),
        fromAddress: pick(people),
        toAddresses: pick(recipients),
        threadId: pick(['', '', 't-1', 't-2']),
        ...extra,
      });
    const inbox = sortNewestFirst(Array.from({ length: 120 }, (_, index) => make('inbox', index)));
    const companions = [
      ...Array.from({ length: 60 }, (_, index) => make('sent', index, { isDraft: pick([false, false, false, true]) })),
      ...inbox.slice(0, 5),
    ];
    companions.push(companions[0], companions[1]);
    return { inbox, companions };
  }

  it.each([1, 2, 3, 4, 5])('matches the conversation keys, with and without companions (seed %i)', (seed) => {
    const { inbox, companions } = mixedFolder(seed);
    for (const joining of [[], companions]) {
      const rows = groupConversations(inbox, { threading: true, folder: 'inbox', companions: joining });
      expect(rows.map((row) => row.messages.map((member) => member._id))).toEqual(expectedRows(inbox, joining));
      expect(rows.map((row) => row.threadId)).toEqual(rows.map((row) => conversationKey(row.messages[0])));
    }
  });
});
