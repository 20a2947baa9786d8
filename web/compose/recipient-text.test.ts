import { describe, expect, it } from 'vitest';
import { commitRecipientText, parseRecipientPiece, recipientLabel, sameRecipients, splitRecipientText } from './recipient-text';

const known: Record<string, string> = { 'mira@northwind.example': 'Mira Lindqvist' };
const knownName = (email: string) => known[email];

describe('splitting typed text', () => {
  it.each([
    ['a@x.example, b@y.example; c@z.example', ['a@x.example', 'b@y.example', 'c@z.example']],
    [' ,; a@x.example ,, ', ['a@x.example']],
    ['"Lindqvist, Mira" <mira@x.example>; b@y.example', ['"Lindqvist, Mira" <mira@x.example>', 'b@y.example']],
    // An unmatched quote would swallow the rest of the list: every comma splits then.
    ['Jo"e <j@x.example>, b@y.example', ['Jo"e <j@x.example>', 'b@y.example']],
    ['', []],
  ])('%j', (text, pieces) => {
    expect(splitRecipientText(text)).toEqual(pieces);
  });
});

describe('reading one piece', () => {
  it.each([
    ['Mira <MIRA@Northwind.Example>', { email: 'mira@northwind.example', name: 'Mira' }],
    ['"Lee, Ann" <ann@x.example>', { email: 'ann@x.example', name: 'Lee, Ann' }],
    ['Ann Lee (Ann@X.example)', { email: 'ann@x.example', name: 'Ann Lee' }],
    ['<solo@x.example>', { email: 'solo@x.example' }],
    ['MIRA@NORTHWIND.EXAMPLE', { email: 'mira@northwind.example', name: 'Mira Lindqvist' }],
    ['<mira@northwind.example>', { email: 'mira@northwind.example', name: 'Mira Lindqvist' }],
    ['"Someone else" <mira@northwind.example>', { email: 'mira@northwind.example', name: 'Someone else' }],
    ['nobody', null],
    ['two words@x.example', null],
    ['a@b', null],
    ['a@@b.example', null],
    ['Name <not-an-address>', null],
    // Markup never passes as an address, though it holds an at sign and a full stop.
    ['<b>x@y.example</b>', null],
    ['x@y.example"', null],
  ])('%j', (piece, recipient) => {
    expect(parseRecipientPiece(piece, knownName)).toEqual(recipient);
  });

  it('keeps a hostile name as it stands: it is only ever shown as text', () => {
    expect(parseRecipientPiece('<img src=x onerror=alert(1)> <evil@x.example>')).toEqual({
      email: 'evil@x.example',
      name: '<img src=x onerror=alert(1)>',
    });
  });
});

describe('committing text', () => {
  const chosen = [{ email: 'ann@x.example', name: 'Ann' }];

  it.each([
    ['a pasted list with a word in it keeps the word', 'Mira <MIRA@X.EXAMPLE>, word', [], [{ email: 'mira@x.example', name: 'Mira' }], 'word'],
    ['two pasted addresses', 'b@y.example, c@z.example', [], [{ email: 'b@y.example' }, { email: 'c@z.example' }], ''],
    ['a quoted name keeps its comma', '"Doe, Jane" <jane@x.example>, bad@', [], [{ email: 'jane@x.example', name: 'Doe, Jane' }], 'bad@'],
    ['nothing valid keeps the text', 'word, other', [], [], 'word, other'],
    ['an address already chosen, in any case', 'ANN@x.example', chosen, chosen, ''],
    ['repeats inside one paste', 'b@y.example; B@Y.example', chosen, [...chosen, { email: 'b@y.example' }], ''],
    ['a new one after the chosen', 'c@z.example', chosen, [...chosen, { email: 'c@z.example' }], ''],
  ])('%s', (_, text, before, chips, rest) => {
    expect(commitRecipientText(text, before, knownName)).toEqual({ chips, text: rest });
  });

  it('leaves the chips it was given untouched', () => {
    const before = [{ email: 'ann@x.example' }];
    commitRecipientText('b@y.example', before);
    expect(before).toEqual([{ email: 'ann@x.example' }]);
  });
});

describe('labels and comparison', () => {
  it.each([
    [{ email: 'a@x.example', name: 'Ann' }, 'Ann (a@x.example)'],
    [{ email: 'a@x.example' }, 'a@x.example'],
  ])('%j reads %j', (recipient, label) => {
    expect(recipientLabel(recipient)).toBe(label);
  });

  it.each([
    [[{ email: 'a@x.example' }], [{ email: 'a@x.example', name: '' }], true],
    [[{ email: 'a@x.example' }], [{ email: 'A@x.example' }], false],
    [[{ email: 'a@x.example', name: 'A' }], [{ email: 'a@x.example', name: 'B' }], false],
    [[{ email: 'a@x.example' }, { email: 'b@x.example' }], [{ email: 'b@x.example' }, { email: 'a@x.example' }], false],
    [[], [{ email: 'a@x.example' }], false],
  ])('%j and %j alike: %s', (a, b, same) => {
    expect(sameRecipients(a, b)).toBe(same);
  });
});
