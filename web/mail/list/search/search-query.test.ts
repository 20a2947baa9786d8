import { afterEach, describe, expect, it } from 'vitest';
import {
  advancedFormFromQuery,
  buildSearchQuery,
  defaultAdvancedSearchForm,
  parseSearchQuery,
  quoteSearchValue,
  removeSearchToken,
  searchSizeProblem,
  type AdvancedSearchForm,
} from './search-query';

const form = (patch: Partial<AdvancedSearchForm>): AdvancedSearchForm => ({ ...defaultAdvancedSearchForm(), searchIn: '', ...patch });
const terms = (query: string) => parseSearchQuery(query).map(({ operator, value }) => [operator, value]);

describe('parseSearchQuery', () => {
  it.each([
    ['', []],
    ['   ', []],
    ['hello from:bob world', [['from', 'bob'], [null, 'hello'], [null, 'world']]],
    ['subject:"weekly report" draft', [['subject', 'weekly report'], [null, 'draft']]],
    // The builder's escaped quote is read back, not cut at.
    ['subject:"say \\"hi\\" now" x', [['subject', 'say "hi" now'], [null, 'x']]],
    // An operator only where a term starts.
    ['-from:bob', [[null, '-from:bob']]],
    ['see https://example.com/a:b now', [[null, 'see'], [null, 'https://example.com/a:b'], [null, 'now']]],
    ['in:anywhere   has:attachment  label:news', [['in', 'anywhere'], ['has', 'attachment'], ['label', 'news']]],
    // An unclosed quote is an ordinary value.
    ['subject:"open end', [['subject', '"open'], [null, 'end']]],
  ])('%j', (query, expected) => {
    expect(terms(query)).toEqual(expected);
  });

  it('keeps each term as it stood', () => {
    expect(parseSearchQuery('a subject:"x y"').map((token) => token.raw)).toEqual(['subject:"x y"', 'a']);
  });
});

describe('removeSearchToken', () => {
  it.each([
    ['hello from:bob', 0, 'hello'],
    ['hello from:bob', 1, 'from:bob'],
    // Operator terms come before free words in the rebuilt query.
    ['a from:bob b subject:"c d"', 3, 'from:bob subject:"c d" a'],
  ])('%s without token %i → %s', (query, index, expected) => {
    expect(removeSearchToken(query, index)).toBe(expected);
  });
});

describe('buildSearchQuery', () => {
  it.each<[Partial<AdvancedSearchForm>, string]>([
    [{ from: 'Ann Lee' }, 'from:"Ann Lee"'],
    [{ to: 'bob@x.test', subject: 'Q3' }, 'to:bob@x.test subject:Q3'],
    [{ hasTheWords: '  budget  plan ', doesntHave: ' spam  ads ' }, 'budget  plan -spam -ads'],
    [{ size: 5, sizeOp: 'smaller', sizeUnit: 'KB' }, 'smaller:5K'],
    [{ size: 2, sizeOp: 'larger', sizeUnit: 'MB' }, 'larger:2M'],
    [{ size: 3, sizeOp: 'other', sizeUnit: 'GB' }, 'smaller:3M'],
    [{ size: 0 }, ''],
    [{ size: null }, ''],
    [{ dateWithin: '2w' }, ''],
    [{ dateAnchor: '2026-03-10' }, ''],
    [{ searchIn: 'inbox', hasAttachment: true }, 'in:inbox has:attachment'],
  ])('%j → %s', (patch, expected) => {
    expect(buildSearchQuery(form(patch))).toBe(expected);
  });

  it('builds in:anywhere alone from the defaults', () => {
    expect(buildSearchQuery(defaultAdvancedSearchForm())).toBe('in:anywhere');
  });

  it('writes the terms in a fixed order', () => {
    const query = buildSearchQuery({
      from: 'a', to: 'b', subject: 'c', hasTheWords: 'w', doesntHave: 'x', size: 1, sizeOp: 'larger', sizeUnit: 'KB',
      dateWithin: '1d', dateAnchor: '2026-01-10', searchIn: 'sent', hasAttachment: true,
    });
    expect(query).toBe('from:a to:b subject:c w -x larger:1K after:2026/01/09 before:2026/01/11 in:sent has:attachment');
  });

  // Every value the builder writes parses back to the same operator and value.
  it.each(['Ann Lee', 'say "hi" now', '"quoted"', '//host/path', 'tab\there', 'plain@x.test', 'a"b'])(
    'round trip of the value %j',
    (value) => {
      const built = buildSearchQuery(form({ from: value, to: value, subject: value, searchIn: 'inbox', hasAttachment: true }));
      expect(terms(built)).toEqual([
        ['from', value],
        ['to', value],
        ['subject', value],
        ['in', 'inbox'],
        ['has', 'attachment'],
      ]);
    },
  );

  it('quotes only what needs it', () => {
    expect(quoteSearchValue('bob')).toBe('bob');
    expect(quoteSearchValue('a "b" c')).toBe('"a \\"b\\" c"');
  });
});

describe('date window in the local calendar', () => {
  const originalZone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = originalZone;
  });

  const window = (dateWithin: string, dateAnchor: string) =>
    buildSearchQuery(form({ dateWithin, dateAnchor }));

  it.each(['Pacific/Honolulu', 'America/New_York', 'UTC', 'Asia/Tokyo', 'Pacific/Kiritimati'])('in %s', (zone) => {
    process.env.TZ = zone;
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe(zone);
    expect(window('2w', '2026-03-10')).toBe('after:2026/02/24 before:2026/03/24');
    expect(window('1m', '2026-03-10')).toBe('after:2026/02/08 before:2026/04/09');
    expect(window('1y', '2026-03-10')).toBe('after:2025/03/10 before:2027/03/10');
    expect(window('d', '2026-01-01')).toBe('after:2025/12/31 before:2026/01/02');
    // An unknown unit counts as days.
    expect(window('3q', '2026-01-10')).toBe('after:2026/01/07 before:2026/01/13');
    // Across a daylight-saving change (March and November in New York, none in Tokyo).
    expect(window('1w', '2026-11-03')).toBe('after:2026/10/27 before:2026/11/10');
  });

  it('builds nothing for an anchor that is not a date', () => {
    expect(window('1d', 'yesterday')).toBe('');
  });
});

describe('advancedFormFromQuery', () => {
  it.each([
    ['label:news', 'label:news', 'anywhere'],
    ['', '', 'anywhere'],
    ['from:bob hello in:anywhere', 'from:bob hello', 'anywhere'],
    ['in:sent report', 'report', 'sent'],
  ])('%j → words %j in %s', (query, words, searchIn) => {
    const opened = advancedFormFromQuery(query);
    expect([opened.hasTheWords, opened.searchIn]).toEqual([words, searchIn]);
    // Searching again keeps one folder term.
    expect(buildSearchQuery(opened).match(/\bin:/g)).toHaveLength(1);
  });

  it('searching after opening on a label query keeps the label first', () => {
    expect(buildSearchQuery(advancedFormFromQuery('label:news'))).toBe('label:news in:anywhere');
  });
});

describe('the builder and the parser agree', () => {
  // A value typed into From, To or Subject comes back as the one value of its term.
  it.each([
    ['a b\\'],
    ['a b\\"'],
    ['say "hi" now'],
    ['"'],
    ['\\'],
    ['x\\y z'],
    ['"quoted already"'],
    ['  padded  '],
    ['//not-a-link x'],
    ['plain@x.test'],
    ['tab\tinside'],
  ])('%j', (value) => {
    for (const field of ['from', 'to', 'subject'] as const) {
      const query = buildSearchQuery(form({ [field]: value }));
      expect(terms(query), query).toEqual([[field, value]]);
    }
  });

  it.each([
    ['"quarterly report"', [[null, 'quarterly report']]],
    ['"quarterly report" budget', [[null, 'quarterly report'], [null, 'budget']]],
    ['"say \\"hi\\""', [[null, 'say "hi"']]],
    ['"open end', [[null, '"open'], [null, 'end']]],
  ])('Has words %s reads back as whole chips', (words, expected) => {
    expect(terms(buildSearchQuery(form({ hasTheWords: words })))).toEqual(expected);
  });

  it('Doesn\'t have keeps a quoted phrase whole', () => {
    const query = buildSearchQuery(form({ doesntHave: '"weekly report" ads' }));
    expect(query).toBe('-"weekly report" -ads');
    expect(terms(query)).toEqual([[null, '-weekly report'], [null, '-ads']]);
  });

  it.each<[number | null, string, ReturnType<typeof searchSizeProblem>]>([
    [-5, '', 'negative'],
    [Number.NaN, '', 'not-a-number'],
    [Number.POSITIVE_INFINITY, '', 'not-a-number'],
    [0, '', null],
    [null, '', null],
    [1.5, 'larger:1.5M', null],
  ])('a size of %s builds %j and is refused as %s', (size, expected, problem) => {
    expect(buildSearchQuery(form({ size, sizeOp: 'larger', sizeUnit: 'MB' }))).toBe(expected);
    expect(searchSizeProblem({ size })).toBe(problem);
  });
});
