import { describe, expect, it } from 'vitest';
import { translatorFor } from '@/i18n';
import {
  accountInitial,
  backfillLine,
  badgeText,
  formatStorageSize,
  formatTreeSize,
  isNodeExpanded,
  parseDropIds,
  parseTreeDropIds,
  readCollapsed,
  readExpandedMap,
  reorderTarget,
  sidebarAcceptsDrop,
  storageBarColor,
  storageBarWidth,
  treeAcceptsDrop,
  TREE_EXPANDED_KEY,
} from './sidebar-model';

const KB = 1024;
const MB = KB ** 2;
const GB = KB ** 3;

describe('sizes and bars', () => {
  it.each([
    [undefined, '0 MB', '0 MB', '0 MB'],
    [0, '0 MB', '0 MB', '0 MB'],
    [500, '500 B', '1 KB', '1 KB'],
    [1536, '2 KB', '2 KB', '2 KB'],
    [5.4 * MB, '5 MB', '5 MB', '5 MB'],
    [2.25 * GB, '2.3 GB', '2.3 GB', '2,3 GB'],
    [3 * KB ** 4, '3.0 TB', '3072.0 GB', '3072,0 GB'],
  ])('%s bytes: sidebar %s, tree %s, German tree %s', (bytes, sidebar, tree, germanTree) => {
    expect(formatStorageSize(bytes, 'en')).toBe(sidebar);
    expect(formatTreeSize(bytes, 'en')).toBe(tree);
    expect(formatTreeSize(bytes, 'de')).toBe(germanTree);
    expect(formatStorageSize(bytes, 'de')).toBe(sidebar.replace('.', ','));
  });

  it.each([
    [95, 'bg-red-500', 95],
    [91, 'bg-red-500', 91],
    [90, 'bg-orange-500', 90],
    [71, 'bg-orange-500', 71],
    [70, 'bg-blue-500', 70],
    [140, 'bg-red-500', 100],
    [Number.NaN, 'bg-blue-500', 0],
  ])('%s %% is %s at width %s', (percent, color, width) => {
    expect(storageBarColor(percent)).toBe(color);
    expect(storageBarWidth(percent)).toBe(width);
  });

  it.each([
    [0, '0'],
    [99, '99'],
    [100, '99+'],
  ])('badge of %s reads %s', (count, text) => expect(badgeText(count)).toBe(text));

  it.each([
    ['ada lovelace', 'ada@x.test', 'A'],
    ['', 'zoe@x.test', 'Z'],
    ['', '', '?'],
  ])('initial of %j / %j is %s', (name, email, initial) => expect(accountInitial(name, email)).toBe(initial));
});

describe('the archive backfill line', () => {
  const state = (over: Partial<{ running: boolean; done: number; total: number; folder: string; completedOnce: boolean }>) => ({
    running: false, done: 0, total: 0, folder: '', completedOnce: false, ...over,
  });

  it.each([
    ['not run yet', state({}), 'en', null],
    ['running in a folder', state({ running: true, done: 1234, total: 5000, folder: 'sent' }), 'en', { running: true, text: 'Saving emails… 1,234 of 5,000 · Sent', percent: 25 }],
    ['running, in German', state({ running: true, done: 1234, total: 5000, folder: 'sent' }), 'de', { running: true, text: 'E-Mails werden gespeichert… 1.234 von 5.000 · Gesendet', percent: 25 }],
    ['total still unknown', state({ running: true, done: 3, total: 0 }), 'en', { running: true, text: 'Saving emails… 3 of 0', percent: 0 }],
    ['more done than counted', state({ running: true, done: 12, total: 10, folder: 'inbox' }), 'en', { running: true, text: 'Saving emails… 12 of 10 · Inbox', percent: 100 }],
    ['completed', state({ done: 5000, total: 5000, completedOnce: true }), 'en', { running: false, text: 'All emails saved on this device (5,000)', percent: 100 }],
    ['completed, in German', state({ done: 5000, total: 5000, completedOnce: true }), 'de', { running: false, text: 'Alle E-Mails auf diesem Gerät gespeichert (5.000)', percent: 100 }],
  ] as const)('%s', (_name, input, locale, expected) => {
    expect(backfillLine(input, translatorFor(locale), locale)).toEqual(expected);
  });
});

describe('drop targets', () => {
  it.each([
    ['inbox', 'sent', true],
    ['archive', 'inbox', true],
    ['junk', 'inbox', true],
    ['client-work', 'inbox', true],
    ['drafts', 'inbox', false],
    ['scheduled', 'inbox', false],
    ['starred', 'inbox', false],
    ['inbox', 'inbox', false],
    ['client-work', 'client-work', false],
  ])('folder sidebar: %s while %s is open → %s', (slug, active, accepts) => expect(sidebarAcceptsDrop(slug, active)).toBe(accepts));

  it.each([
    ['drafts', 'inbox', true, true],
    ['scheduled', 'inbox', true, true],
    ['inbox', 'inbox', true, false],
    ['sent', 'inbox', false, false],
  ])('tree: %s while %s is open (active account %s) → %s', (slug, active, own, accepts) => expect(treeAcceptsDrop(slug, active, own)).toBe(accepts));

  it.each([
    ['["a","b"]', ['a', 'b'], ['a', 'b']],
    ['a,b , c', [], ['a', 'b', 'c']],
    ['{"ids":["a"]}', [], []],
    ['[1,"a",""]', ['a'], ['a']],
    ['', [], []],
    [null, [], []],
  ])('payload %j: sidebar %j, tree %j', (payload, sidebar, tree) => {
    expect(parseDropIds(payload)).toEqual(sidebar);
    expect(parseTreeDropIds(payload)).toEqual(tree);
  });
});

describe('stored preferences and reordering', () => {
  const storageWith = (value: string | null) => ({ getItem: () => value, setItem: () => {} });
  const throwing = { getItem: () => { throw new Error('blocked'); }, setItem: () => { throw new Error('blocked'); } };

  it.each([
    ['1', true],
    ['0', false],
    ['yes', false],
    [null, false],
  ])('collapsed flag %j reads %s', (value, collapsed) => expect(readCollapsed(storageWith(value), 'k')).toBe(collapsed));

  it('reads the tree map and falls back to empty on anything unreadable', () => {
    expect(readExpandedMap(storageWith('{"a@x":false,"b@x":true,"c@x":"yes"}'))).toEqual({ 'a@x': false, 'b@x': true });
    for (const broken of ['[1]', 'not json', 'null']) expect(readExpandedMap(storageWith(broken))).toEqual({});
    expect(readExpandedMap(throwing)).toEqual({});
    expect(readCollapsed(throwing, TREE_EXPANDED_KEY)).toBe(false);
  });

  it.each([
    [{}, true, true],
    [{}, false, false],
    [{ 'me@x': false }, true, false],
    [{ 'me@x': true }, false, true],
  ])('map %j with active %s expands: %s', (map, active, open) => expect(isNodeExpanded(map, 'me@x', active)).toBe(open));

  it.each([
    ['a', 'end', [0, 2]],
    ['c', 'a', [2, 0]],
    ['b', 'b', null],
    ['c', 'end', null],
    ['zz', 'a', null],
  ] as const)('dragging %s onto %s moves %j', (dragged, over, move) => expect(reorderTarget(['a', 'b', 'c'], dragged, over)).toEqual(move));
});
