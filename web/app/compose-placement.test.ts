import { describe, expect, it } from 'vitest';
import { composeRightOffsets } from './compose-placement';

describe('composeRightOffsets', () => {
  it.each([
    ['no windows', [], []],
    ['one open window', [false], [24]],
    ['middle one minimised', [false, true, false], [24, 652, 960]],
    ['first minimised', [true, false], [24, 332]],
  ])('%s', (_name, minimized, expected) => {
    expect(composeRightOffsets(minimized.map((m) => ({ minimized: m })))).toEqual(expected);
  });
});
