import { describe, expect, it } from 'vitest';
import { getPlatform, isDesktopShell, isMobilePlatform } from './platform';

const phone = (native: boolean, name: string) => ({
  PhoneShell: { isNativePlatform: () => native, getPlatform: () => name },
});

describe('platform detection', () => {
  it.each([
    ['no window', undefined, false, 'web', false],
    ['plain browser', {}, false, 'web', false],
    ['bridge object', { ShellBridge: { invoke: () => Promise.resolve() } }, true, 'desktop', false],
    ['bridge set to null', { ShellBridge: null }, false, 'web', false],
    ['bridge wins over a phone runtime', { ShellBridge: {}, ...phone(true, 'ios') }, true, 'desktop', false],
    ['native iOS shell', phone(true, 'ios'), false, 'ios', true],
    ['native Android shell', phone(true, 'android'), false, 'android', true],
    ['phone runtime in a browser', phone(false, 'web'), false, 'web', false],
    ['phone runtime naming something else', phone(true, 'web'), false, 'web', false],
    [
      'phone runtime that throws',
      { PhoneShell: { isNativePlatform: () => { throw new Error('bridge gone'); }, getPlatform: () => 'ios' } },
      false, 'web', false,
    ],
  ])('%s', (_name, win, desktop, platform, mobile) => {
    const w = win as unknown as Window | undefined;
    expect(isDesktopShell(w)).toBe(desktop);
    expect(getPlatform(w)).toBe(platform);
    expect(isMobilePlatform(w)).toBe(mobile);
  });
});
