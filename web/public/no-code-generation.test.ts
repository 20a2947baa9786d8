import { describe, expect, it } from 'vitest';
import { rewriteGlobalLookup } from './no-code-generation';

describe('the global-object lookup of bundled libraries', () => {
  it.each([
    ["var root = freeGlobal || freeSelf || Function('return this')();", 'var root = freeGlobal || freeSelf || globalThis;'],
    ['x = Function("return this")()', 'x = globalThis'],
    ['x = Function(`return this`)() || Function( "return this" )()', 'x = globalThis || globalThis'],
  ])('answers %j with globalThis', (code, expected) => {
    expect(rewriteGlobalLookup(code)).toBe(expected);
  });

  it.each([
    "Function('return this')",
    "new Function('a', 'return a')",
    "Function('return that')()",
    'const f = Function.prototype;',
  ])('leaves %j alone', (code) => {
    expect(rewriteGlobalLookup(code)).toBeNull();
  });
});
