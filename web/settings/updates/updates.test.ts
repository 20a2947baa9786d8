import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { reactive } from 'vue';
import type { DesktopUpdateState } from '@/app/updater';
import { i18n } from '@/i18n';
import { desktopStatusLine, localDateTime, storedWebCheck } from './update-status';

const t = (key: string, params?: Record<string, unknown>) => String(i18n.global.t(key, params ?? {}));

describe('the desktop status line', () => {
  it.each([
    ['a failure', { error: 'Update check failed', downloading: true, available: true }, 'Update check failed'],
    ['a download', { downloading: true, available: true, version: '1.2.0' }, 'Downloading update 1.2.0 in the background…'],
    ['an install', { installing: true, version: '1.2.0' }, 'Downloading update 1.2.0 in the background…'],
    ['a downloaded update', { available: true, version: '1.2.0' }, 'Update 1.2.0 is downloaded - restart Velmora Mail to finish.'],
    ['a version unknown', { available: true, version: null }, 'Update  is downloaded - restart Velmora Mail to finish.'],
    ['nothing found', {}, 'The desktop app is up to date.'],
  ])('%s', (_name, state, line) => {
    const full = { error: null, downloading: false, installing: false, available: false, version: null, ...state };
    expect(desktopStatusLine(full, t)).toBe(line);
  });

  it.each([
    [null, null],
    ['', null],
    ['not a date', null],
    [0, new Date(0).toLocaleString('en')],
  ])('formats %j as %j', (value, text) => {
    expect(localDateTime(value, 'en')).toBe(text);
  });

  it.each([
    [null, null],
    ['1767225600000', 1767225600000],
    ['junk', null],
  ])('reads a stored web check %j as %j', (stored, value) => {
    expect(storedWebCheck({ getItem: () => stored })).toBe(value);
  });
});

const state = reactive<DesktopUpdateState>({
  phase: 'idle',
  available: false,
  version: null,
  ready: false,
  downloading: false,
  installing: false,
  error: null,
  lastCheckedAt: null,
});
let finishCheck: () => void = () => {};
const check = vi.fn(
  () =>
    new Promise<void>((resolve) => {
      finishCheck = resolve;
    }),
);
vi.mock('@/app/updater', () => ({ useDesktopUpdater: () => ({ state, check, restart: vi.fn() }) }));

const { default: AppUpdatesView } = await import('./AppUpdatesView.vue');

const row = (view: ReturnType<typeof mount>, key: string) => view.find(`[data-update-row="${key}"] dd`).text();

beforeEach(() => {
  Object.assign(state, { available: false, version: null, downloading: false, installing: false, error: null, lastCheckedAt: null });
  check.mockClear();
});
afterEach(() => {
  delete (window as { ShellBridge?: unknown }).ShellBridge;
});

describe('the app-updates section', () => {
  it('in the desktop shell shows the automatic check time, no status until a check here, and follows the updater', async () => {
    (window as { ShellBridge?: unknown }).ShellBridge = {};
    state.lastCheckedAt = Date.UTC(2026, 0, 2, 9, 30);
    const view = mount(AppUpdatesView, { global: { plugins: [i18n] } });
    expect(row(view, 'current')).toBe('1.0.0');
    expect(row(view, 'installed')).toBe(new Date('2026-01-01T00:00:00.000Z').toLocaleString('en'));
    expect(row(view, 'latest')).toBe('Unknown');
    expect(row(view, 'checked')).toBe(new Date(state.lastCheckedAt).toLocaleString('en'));
    expect(view.find('[data-testid="update-status"]').exists()).toBe(false);

    const button = view.find('[data-testid="check-updates"]');
    await button.trigger('click');
    expect(button.text()).toBe('Checking…');
    expect(button.attributes('disabled')).toBeDefined();
    await button.trigger('click');
    expect(check).toHaveBeenCalledTimes(1);
    Object.assign(state, { available: true, version: '1.1.0', downloading: true });
    finishCheck();
    await flushPromises();
    expect(view.find('[data-testid="update-status"]').text()).toBe('Downloading update 1.1.0 in the background…');
    state.downloading = false;
    await flushPromises();
    expect(view.find('[data-testid="update-status"]').text()).toBe('Update 1.1.0 is downloaded - restart Velmora Mail to finish.');
    expect(button.text()).toBe('Check for updates');
  });

  it('shows "Never" before any answered check, and in a browser offers no desktop check', () => {
    (window as { ShellBridge?: unknown }).ShellBridge = {};
    expect(row(mount(AppUpdatesView, { global: { plugins: [i18n] } }), 'checked')).toBe('Never');
    delete (window as { ShellBridge?: unknown }).ShellBridge;
    const web = mount(AppUpdatesView, { global: { plugins: [i18n] } });
    expect(web.find('[data-testid="check-updates"]').exists()).toBe(false);
  });
});
