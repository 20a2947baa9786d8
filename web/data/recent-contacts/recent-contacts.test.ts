import { beforeEach, describe, expect, it, vi } from 'vitest';
import { watch } from 'vue';
import { GramIndex } from './gram-index';
import { parseContactText, type RecentContactsApi } from './index';

// The directory lives for the page; each test loads a fresh one.
let contacts: RecentContactsApi;
beforeEach(async () => {
  vi.resetModules();
  contacts = (await import('./index')).useRecentContacts();
});

describe('parseContactText', () => {
  it.each([
    ['Jane <Jane@X.io>', { name: 'Jane', email: 'Jane@X.io' }],
    ['"Doe, Jane" <j@x.io>', { name: 'Doe, Jane', email: 'j@x.io' }],
    ['<j@x.io>', { email: 'j@x.io' }],
    ['j@x.io', { email: 'j@x.io' }],
    ['Jane <j x@x.io>', null],
    ['j@@x.io', null],
    ['j@localhost', null],
    ['two words@x.io', null],
  ])('%j', (text, parsed) => {
    expect(parseContactText(text)).toEqual(parsed);
  });
});

describe('add', () => {
  it('keys entries by the lower-cased address, keeping the first name known', () => {
    contacts.add('Ann@X.io');
    contacts.add('"Ann Lee" <ann@x.io>');
    contacts.add('ANN@x.io', 'Someone Else');
    contacts.add('Bob <bob@x.io>', 'Robert');
    contacts.add('not an address');
    expect(contacts.all.value).toEqual([
      { email: 'ann@x.io', name: 'Ann Lee' },
      { email: 'bob@x.io', name: 'Robert' },
    ]);
  });

  it('takes lists of texts and records, and tells watchers once per batch', async () => {
    const seen = vi.fn();
    watch(contacts.all, seen, { flush: 'sync' });
    contacts.addMany(['a@x.io', { email: 'b@x.io', name: 'Bee' }, 'junk']);
    expect(contacts.all.value.map((c) => c.email)).toEqual(['a@x.io', 'b@x.io']);
    expect(seen).toHaveBeenCalledTimes(1);
  });
});

describe('suggest', () => {
  beforeEach(() => {
    contacts.addMany([
      'Carol Jones <carol@x.io>',
      'ann.jo@y.io',
      'Jo March <march@z.io>',
      'joe@x.io',
      'Mojo <mo@x.io>',
    ]);
  });

  it.each([
    // Entries that start with the query come first, though seen later.
    ['jo', 6, ['march@z.io', 'joe@x.io', 'carol@x.io', 'ann.jo@y.io', 'mo@x.io']],
    ['  JO ', 2, ['march@z.io', 'joe@x.io']],
    ['jones', 6, ['carol@x.io']],
    ['x.io', 6, ['carol@x.io', 'joe@x.io', 'mo@x.io']],
    ['carol jo', 6, ['carol@x.io']],
    ['zzz', 6, []],
    ['', 6, []],
  ])('%j (limit %d)', (query, limit, emails) => {
    expect(contacts.suggest(query, limit).map((c) => c.email)).toEqual(emails);
  });

  it('finds a name given after the address was first seen', () => {
    contacts.add('ann.jo@y.io', 'Zelda');
    expect(contacts.suggest('zel').map((c) => c.email)).toEqual(['ann.jo@y.io']);
  });
});

describe('GramIndex', () => {
  it('answers a long query from its rarest gram, in entry order', () => {
    const index = new GramIndex();
    index.add(2, 'common-abc');
    index.add(0, 'common-xyz');
    index.add(1, 'common-abc');
    expect(index.candidates('common-abc')).toEqual([1, 2]);
    expect(index.candidates('co')).toEqual([0, 1, 2]);
    expect(index.candidates('common-q')).toEqual([]);
  });
});
