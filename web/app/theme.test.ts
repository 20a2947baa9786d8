import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
// The pre-paint script exactly as the host page carries it.
import hostPage from '../public/index.html?raw';

const inlineScripts = [...hostPage.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);

/** A colour-scheme query whose answer the test flips, counting its listeners. */
function fakeSystemScheme(initiallyDark: boolean) {
  const listeners = new Set<(event: { matches: boolean }) => void>();
  const query = {
    matches: initiallyDark,
    media: '(prefers-color-scheme: dark)',
    addEventListener: (_type: string, fn: (event: { matches: boolean }) => void) => listeners.add(fn),
    removeEventListener: (_type: string, fn: (event: { matches: boolean }) => void) => listeners.delete(fn),
  };
  const matchMedia = vi.fn(() => query);
  return {
    matchMedia,
    listenerCount: () => listeners.size,
    setDark(dark: boolean) {
      query.matches = dark;
      for (const fn of listeners) fn({ matches: dark });
    },
  };
}

function runPrePaint(stored: string | null | Error, systemDark: boolean): boolean {
  const classes = new Set<string>();
  const storage = {
    getItem: () => {
      if (stored instanceof Error) throw stored;
      return stored;
    },
  };
  const doc = { documentElement: { classList: { add: (c: string) => classes.add(c) } } };
  // The page's own text, run with the globals it reads.
  new Function('localStorage', 'matchMedia', 'document', inlineScripts[0])(
    storage,
    () => ({ matches: systemDark }),
    doc,
  );
  return classes.has('dark');
}

const html = () => document.documentElement;

async function freshTheme() {
  vi.resetModules();
  return import('./theme');
}

beforeEach(() => {
  html().classList.remove('dark');
});
afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('pre-paint theme script', () => {
  it('is the host page’s only inline script', () => {
    expect(inlineScripts).toHaveLength(1);
    expect(hostPage.indexOf(inlineScripts[0])).toBeLessThan(hostPage.indexOf('type="module"'));
  });

  it.each([
    [null, false, false],
    [null, true, true],
    ['system', false, false],
    ['system', true, true],
    ['dark', false, true],
    ['dark', true, true],
    ['light', false, false],
    ['light', true, false],
    ['sepia', true, false],
    [new Error('storage blocked'), true, false],
  ])('stored %s, system dark %s → dark %s', (stored, systemDark, dark) => {
    expect(runPrePaint(stored, systemDark)).toBe(dark);
  });
});

describe('useTheme', () => {
  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['system', true, true],
    ['bogus', true, true],
    [null, false, false],
  ])('starts from stored %s with system dark %s → dark %s', async (stored, systemDark, dark) => {
    if (stored !== null) localStorage.setItem('velmora.theme', stored);
    vi.stubGlobal('matchMedia', fakeSystemScheme(systemDark).matchMedia);
    const { useTheme } = await freshTheme();
    const theme = useTheme();
    expect(theme.isDark.value).toBe(dark);
    expect(html().classList.contains('dark')).toBe(dark);
    expect(theme.preference.value).toBe(stored === 'dark' || stored === 'light' ? stored : 'system');
  });

  it('follows the system while set to "system", through one listener however many callers', async () => {
    const system = fakeSystemScheme(false);
    vi.stubGlobal('matchMedia', system.matchMedia);
    const { useTheme } = await freshTheme();
    const first = useTheme();
    useTheme();
    useTheme();
    expect(system.listenerCount()).toBe(1);

    system.setDark(true);
    expect(html().classList.contains('dark')).toBe(true);
    expect(first.isDark.value).toBe(true);

    first.setPreference('light');
    expect(html().classList.contains('dark')).toBe(false);
    expect(localStorage.getItem('velmora.theme')).toBe('light');
    system.setDark(false);
    system.setDark(true);
    expect(html().classList.contains('dark')).toBe(false);

    first.setPreference('system');
    expect(html().classList.contains('dark')).toBe(true);
  });

  it('keeps working when storage and the colour-scheme query are unavailable', async () => {
    localStorage.setItem('velmora.theme', 'dark');
    const blocked = () => {
      throw new DOMException('blocked', 'SecurityError');
    };
    vi.stubGlobal('localStorage', { getItem: blocked, setItem: blocked, removeItem: blocked });
    vi.stubGlobal('matchMedia', undefined);
    const { useTheme } = await freshTheme();
    const theme = useTheme();
    expect(theme.preference.value).toBe('system');
    expect(theme.isDark.value).toBe(false);
    theme.setPreference('dark');
    expect(html().classList.contains('dark')).toBe(true);
  });
});
