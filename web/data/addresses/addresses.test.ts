import { describe, expect, it } from 'vitest';
import { formatAddress, formatAddressList, isValidEmail, parseAddress } from './index';

describe('isValidEmail', () => {
  it.each([
    ['a@x.io', true],
    ['first.last+tag@mail.example.co.uk', true],
    ['A@X.IO', true],
    ['a@x', false],
    ['a@x.', false],
    ['@x.io', false],
    ['a@@x.io', false],
    ['a b@x.io', false],
    ['a@x.io ', false],
    ['a,b@x.io', false],
    ['a;b@x.io', false],
    ['<a@x.io>', false],
    ['"a"@x.io', false],
    ['', false],
  ])('%j is %s', (text, valid) => {
    expect(isValidEmail(text)).toBe(valid);
  });
});

describe('parseAddress', () => {
  it.each([
    ['bare address keeps its case', '  Jane.Doe@X.io ', { email: 'Jane.Doe@X.io' }],
    ['name and bracketed address', 'Jane Doe <jane@x.io>', { name: 'Jane Doe', email: 'jane@x.io' }],
    ['quoted name holding a comma', '"Doe, Jane" <j@x.io>', { name: 'Doe, Jane', email: 'j@x.io' }],
    ['bracketed address without a name', '<j@x.io>  ', { email: 'j@x.io' }],
    ['quoted bare address', '"j@x.io"', { email: 'j@x.io' }],
    ['sentence with an address in the middle', 'write to bob@x.io today', { name: 'write to', email: 'bob@x.io' }],
    ['invalid address in brackets, valid one before', 'ann@x.io <not an address>', { email: 'ann@x.io' }],
    ['quotes and brackets dropped from a name before an inner address', '"Ann" <b> ann@x.io', { name: 'Ann b', email: 'ann@x.io' }],
    ['text without an address', 'just some words', null],
    ['empty text', '   ', null],
  ])('%s', (_name, text, expected) => {
    expect(parseAddress(text)).toEqual(expected);
  });
});

describe('formatAddress', () => {
  it.each([
    ['bare address', { email: 'j@x.io' }, 'j@x.io'],
    ['empty name', { email: 'j@x.io', name: '' }, 'j@x.io'],
    ['name with a comma', { email: 'j@x.io', name: 'Doe, Jane' }, '"Doe, Jane" <j@x.io>'],
    ['name with double quotes', { email: 'j@x.io', name: 'Jane "JD" Doe' }, `"Jane 'JD' Doe" <j@x.io>`],
  ])('%s', (_name, recipient, text) => {
    expect(formatAddress(recipient)).toBe(text);
  });

  it('formats back what it parsed, comma names included, and joins lists with a comma', () => {
    const typed = ['"Doe, Jane" <j@x.io>', 'bob@x.io', '"Ann Lee" <ann@x.io>'];
    const parsed = typed.map((text) => parseAddress(text)!);
    expect(parsed.map(formatAddress)).toEqual(typed);
    expect(formatAddressList(parsed)).toBe(typed.join(', '));
  });
});
