import { describe, expect, it } from 'vitest';
import { isDesktopShell } from './platform';

describe('isDesktopShell', () => {
  it.each([
    ['no bridge', {}, false],
    ['bridge object', { ShellBridge: { invoke: () => Promise.resolve() } }, true],
    ['bridge set to null', { ShellBridge: null }, false],
  ])('%s', (_name, win, expected) => {
    expect(isDesktopShell(win as unknown as Window)).toBe(expected);
  });
});
