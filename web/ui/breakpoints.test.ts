import { afterEach, describe, expect, it, vi } from 'vitest';
import { effectScope } from 'vue';
import { useBreakpoints } from './breakpoints';

// A window of a given width whose media queries answer `min-width` as a browser does and tell
// their listeners when a resize changes the answer.
function fakeScreen(initialWidth: number) {
  let width = initialWidth;
  const queries: Array<{ min: number; matches: boolean; listeners: Set<() => void> }> = [];
  vi.stubGlobal('matchMedia', (text: string) => {
    const min = Number(/\(min-width: (\d+)px\)/.exec(text)?.[1]);
    const listeners = new Set<() => void>();
    const entry = { min, matches: width >= min, listeners };
    queries.push(entry);
    return {
      get matches() {
        return entry.matches;
      },
      addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
      removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
    };
  });
  return {
    resize(next: number) {
      width = next;
      for (const entry of queries) {
        const matches = width >= entry.min;
        if (matches === entry.matches) continue;
        entry.matches = matches;
        for (const listener of entry.listeners) listener();
      }
    },
    listeners: () => queries.reduce((count, entry) => count + entry.listeners.size, 0),
  };
}

afterEach(() => vi.unstubAllGlobals());

describe('breakpoints', () => {
  it.each([
    [390, true, true],
    [639, true, true],
    [640, false, true],
    [767, false, true],
    [768, false, false],
    [1280, false, false],
  ])('at %i px: phone %s, narrow %s', (width, phone, narrow) => {
    fakeScreen(width);
    const points = useBreakpoints();
    expect([points.phone.value, points.narrow.value]).toEqual([phone, narrow]);
  });

  it('follows the window across both widths and lets go when its scope ends', () => {
    const screen = fakeScreen(1280);
    const scope = effectScope();
    const points = scope.run(() => useBreakpoints())!;
    screen.resize(700);
    expect([points.phone.value, points.narrow.value]).toEqual([false, true]);
    screen.resize(600);
    expect([points.phone.value, points.narrow.value]).toEqual([true, true]);
    screen.resize(1024);
    expect([points.phone.value, points.narrow.value]).toEqual([false, false]);
    scope.stop();
    expect(screen.listeners()).toBe(0);
  });

  it('keeps the wide layout where the engine has no media queries', () => {
    vi.stubGlobal('matchMedia', undefined);
    const points = useBreakpoints();
    expect([points.phone.value, points.narrow.value]).toEqual([false, false]);
  });
});
