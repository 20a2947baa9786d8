import { afterEach, describe, expect, it, vi } from 'vitest';

type Setting = 'shell' | 'browser' | 'phone query' | 'phone shell';

function enter(setting: Setting): void {
  if (setting === 'shell') vi.stubGlobal('ShellBridge', { invoke: () => Promise.resolve() });
  if (setting === 'phone query') history.replaceState(null, '', '/webmail?shell=phone');
  if (setting === 'phone shell') vi.stubGlobal('PhoneShell', { isNativePlatform: () => true, getPlatform: () => 'android' });
}

async function freshLayout() {
  vi.resetModules();
  return import('./layout');
}

const layoutAttribute = () => document.documentElement.getAttribute('data-layout');

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
  document.documentElement.removeAttribute('data-layout');
  history.replaceState(null, '', '/');
  vi.restoreAllMocks();
});

describe('useDesktopLayout', () => {
  it.each([
    // setting, stored, layout, attribute, available, selectable
    ['shell', null, 'native', 'native', true, ['native']],
    ['shell', 'classic', 'native', 'native', true, ['native']],
    ['browser', null, 'standard', null, true, ['standard', 'classic', 'modern']],
    ['browser', 'classic', 'classic', 'classic', true, ['standard', 'classic', 'modern']],
    ['browser', 'standard', 'standard', null, true, ['standard', 'classic', 'modern']],
    ['browser', 'native', 'native', 'native', true, ['standard', 'classic', 'modern']],
    ['browser', 'fancy', 'standard', null, true, ['standard', 'classic', 'modern']],
    ['phone query', 'classic', 'standard', null, false, []],
    ['phone shell', 'modern', 'standard', null, false, []],
  ] as const)('%s with stored %s → %s', async (setting, stored, layout, attribute, available, selectable) => {
    if (stored !== null) localStorage.setItem('velmora.desktopLayout', stored);
    enter(setting);
    const { applyDesktopLayout, useDesktopLayout, getSelectableDesktopLayouts } = await freshLayout();
    applyDesktopLayout();
    const store = useDesktopLayout();
    expect(store.layout.value).toBe(layout);
    expect(layoutAttribute()).toBe(attribute);
    expect(store.available).toBe(available);
    expect(getSelectableDesktopLayouts()).toEqual(selectable);
  });

  it('falls back to "standard" when storage throws', async () => {
    localStorage.setItem('velmora.desktopLayout', 'classic');
    const blocked = () => {
      throw new DOMException('blocked', 'SecurityError');
    };
    vi.stubGlobal('localStorage', { getItem: blocked, setItem: blocked, removeItem: blocked });
    const { applyDesktopLayout, useDesktopLayout } = await freshLayout();
    expect(applyDesktopLayout()).toBe('standard');
    expect(() => useDesktopLayout().setLayout('modern')).not.toThrow();
    expect(layoutAttribute()).toBeNull();
  });

  it('setLayout stores the choice and re-applies the attribute', async () => {
    const { applyDesktopLayout, useDesktopLayout } = await freshLayout();
    applyDesktopLayout();
    const { layout, setLayout } = useDesktopLayout();
    setLayout('modern');
    expect([layout.value, layoutAttribute(), localStorage.getItem('velmora.desktopLayout')]).toEqual(['modern', 'modern', 'modern']);
    setLayout('standard');
    expect([layout.value, layoutAttribute()]).toEqual(['standard', null]);
  });

  it('keeps "native" in the desktop shell while storing the choice', async () => {
    enter('shell');
    const { applyDesktopLayout, useDesktopLayout } = await freshLayout();
    applyDesktopLayout();
    const { layout, setLayout } = useDesktopLayout();
    setLayout('classic');
    expect(localStorage.getItem('velmora.desktopLayout')).toBe('classic');
    expect([layout.value, layoutAttribute()]).toEqual(['native', 'native']);
  });
});
