import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { reactive, ref } from 'vue';
import type { DesktopUpdateState } from '@/app/updater';
import { i18n } from '@/i18n';
import type { VersionInfo, WebUpdateStatus } from '@/app/web-update';
import { desktopStatusLine, latestBuildText, localDateTime, storedWebCheck, webStatusLine } from './update-status';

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

describe('the web status line', () => {
  it.each<[WebUpdateStatus, boolean, string, boolean]>([
    ['error', true, 'Could not check for updates. Are you online?', true],
    ['available', true, 'A new version is ready.', false],
    ['uptodate', true, 'A new version is ready.', false],
    ['uptodate', false, 'You are up to date.', false],
    ['checking', false, '', false],
    ['idle', false, '', false],
  ])('status %s with an update %s', (status, available, text, failed) => {
    expect(webStatusLine(status, available, t)).toEqual({ text, failed });
  });

  it.each([
    [null, '1.1.0', null],
    [new Date(Date.UTC(2026, 1, 3, 8)), '1.1.0', `${new Date(Date.UTC(2026, 1, 3, 8)).toLocaleString('en')} (v1.1.0)`],
    [new Date(Date.UTC(2026, 1, 3, 8)), null, new Date(Date.UTC(2026, 1, 3, 8)).toLocaleString('en')],
  ])('the latest build %j of version %j reads %j', (time, version, text) => {
    expect(latestBuildText(time, version, 'en')).toBe(text);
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

// The web update manager as the section sees it.
const web = {
  available: ref(false),
  status: ref<WebUpdateStatus>('idle'),
  probe: vi.fn(async (): Promise<VersionInfo | null> => null),
  check: vi.fn(async () => {}),
  apply: vi.fn(async () => {}),
  repair: vi.fn(async (_progress: (percent: number) => void) => true),
  reload: vi.fn(),
  lastCheck: 0,
};
vi.mock('@/app/web-update', async (original) => {
  const real = await original<typeof import('@/app/web-update')>();
  return {
    isNewerBuild: real.isNewerBuild,
    webUpdateAvailable: web.available,
    webUpdateStatus: web.status,
    fetchVersionInfo: () => web.probe(),
    checkForWebUpdate: () => web.check(),
    applyWebUpdate: () => web.apply(),
    repairWebApp: (progress: (percent: number) => void) => web.repair(progress),
    reloadWebApp: () => web.reload(),
    getLastUpdateCheck: () => web.lastCheck,
  };
});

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

  it('shows "Never" before any answered check and makes no probe of the server', () => {
    (window as { ShellBridge?: unknown }).ShellBridge = {};
    const view = mount(AppUpdatesView, { global: { plugins: [i18n] } });
    expect(row(view, 'checked')).toBe('Never');
    expect(web.probe).not.toHaveBeenCalled();
    expect(view.find('[data-testid="redownload-section"]').exists()).toBe(false);
    expect(view.text()).toContain('The desktop app updates itself through its own installer.');
  });
});

describe('the app-updates section in the web build', () => {
  const NEWER = new Date('2026-02-01T10:00:00.000Z');
  const OLDER = new Date('2025-12-01T10:00:00.000Z');

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'] });
    vi.setSystemTime(Date.UTC(2026, 2, 1, 12));
    Object.assign(web, { lastCheck: 0 });
    web.available.value = false;
    web.status.value = 'idle';
    for (const fn of [web.probe, web.check, web.apply, web.repair, web.reload]) fn.mockClear();
    web.probe.mockResolvedValue(null);
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const open = async () => {
    const view = mount(AppUpdatesView, { global: { plugins: [i18n] } });
    await flushPromises();
    return view;
  };
  const statusLine = (view: ReturnType<typeof mount>) => view.find('[data-testid="update-status"]');

  it('probes the server once on opening and shows the latest build with its version', async () => {
    web.probe.mockResolvedValue({ buildTime: NEWER, version: '1.1.0' });
    web.lastCheck = Date.UTC(2026, 1, 28, 9);
    const view = await open();
    expect(web.probe).toHaveBeenCalledTimes(1);
    expect(row(view, 'latest')).toBe(`${NEWER.toLocaleString('en')} (v1.1.0)`);
    expect(row(view, 'checked')).toBe(new Date(web.lastCheck).toLocaleString('en'));
    // A newer build on the server is an update, but the status line waits for a check here.
    expect(view.find('[data-testid="update-now"]').exists()).toBe(true);
    expect(statusLine(view).exists()).toBe(false);
  });

  type Case = { status: WebUpdateStatus; available?: boolean; probed?: VersionInfo | null; line: string; red?: boolean; updateNow: boolean };
  it.each<[string, Case]>([
    ['nothing new', { status: 'uptodate', probed: { buildTime: OLDER, version: '0.9.0' }, line: 'You are up to date.', updateNow: false }],
    ['a waiting build', { status: 'available', available: true, line: 'A new version is ready.', updateNow: true }],
    ['a newer build seen only by the probe', { status: 'uptodate', probed: { buildTime: NEWER, version: null }, line: 'A new version is ready.', updateNow: true }],
    ['a failed check (offline)', { status: 'error', line: 'Could not check for updates. Are you online?', red: true, updateNow: false }],
  ])('a check with %s', async (_name, c) => {
    const view = await open();
    web.probe.mockResolvedValue(c.probed ?? null);
    web.check.mockImplementationOnce(async () => {
      web.status.value = c.status;
      web.available.value = c.available ?? false;
      web.lastCheck = Date.UTC(2026, 2, 1, 11, 59);
    });
    const button = view.find('[data-testid="check-updates"]');
    await button.trigger('click');
    expect(button.text()).toBe('Checking…');
    expect(button.attributes('disabled')).toBeDefined();
    await flushPromises();
    expect(button.text()).toBe('Check for updates');
    expect(web.probe).toHaveBeenCalledTimes(2);
    expect(statusLine(view).text()).toBe(c.line);
    expect(statusLine(view).classes()).toContain(c.red ? 'text-red-600' : 'text-gray-600');
    expect(view.find('[data-testid="update-now"]').exists()).toBe(c.updateNow);
    expect(row(view, 'checked')).toBe(new Date(Date.UTC(2026, 2, 1, 11, 59)).toLocaleString('en'));
  });

  it('takes the time of the check itself when none was stored', async () => {
    const view = await open();
    web.check.mockImplementationOnce(async () => void (web.status.value = 'uptodate'));
    await view.find('[data-testid="check-updates"]').trigger('click');
    await flushPromises();
    expect(row(view, 'checked')).toBe(new Date(Date.UTC(2026, 2, 1, 12)).toLocaleString('en'));
  });

  it('"Update now" switches to a waiting build, and fetches the app anew for a build seen only on the server', async () => {
    web.available.value = true;
    const waiting = await open();
    await waiting.find('[data-testid="update-now"]').trigger('click');
    expect(web.apply).toHaveBeenCalledTimes(1);
    expect(web.repair).not.toHaveBeenCalled();

    web.available.value = false;
    web.probe.mockResolvedValue({ buildTime: NEWER, version: '1.1.0' });
    const probed = await open();
    await probed.find('[data-testid="update-now"]').trigger('click');
    await flushPromises();
    expect(web.repair).toHaveBeenCalledTimes(1);
    expect(web.apply).toHaveBeenCalledTimes(1);
  });

  it('re-downloads with a progress bar and reloads 400 ms after it is done', async () => {
    let report: (percent: number) => void = () => {};
    let finish: (done: boolean) => void = () => {};
    web.repair.mockImplementationOnce((progress) => {
      report = progress;
      return new Promise<boolean>((resolve) => (finish = resolve));
    });
    const view = await open();
    const button = view.find('[data-testid="redownload"]');
    await button.trigger('click');
    expect(button.text()).toBe('Re-downloading app…');
    expect(view.find('[data-testid="check-updates"]').attributes('disabled')).toBeDefined();
    report(40);
    await flushPromises();
    expect(view.find('[data-testid="redownload-progress"]').attributes('aria-valuenow')).toBe('40');
    finish(true);
    await flushPromises();
    expect(view.find('[data-testid="redownload-progress"]').attributes('aria-valuenow')).toBe('100');
    vi.advanceTimersByTime(399);
    expect(web.reload).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(web.reload).toHaveBeenCalledTimes(1);
  });

  it('says that nothing changed when the server cannot be reached, until the next check', async () => {
    web.repair.mockResolvedValueOnce(false);
    const view = await open();
    await view.find('[data-testid="redownload"]').trigger('click');
    await flushPromises();
    expect(view.find('[data-testid="redownload-failed"]').text()).toBe('Server not reachable — nothing was changed. Try again when you are online.');
    expect(view.find('[data-testid="redownload"]').text()).toBe('Re-download app');
    expect(view.find('[data-testid="redownload-progress"]').exists()).toBe(false);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(web.reload).not.toHaveBeenCalled();
    await view.find('[data-testid="check-updates"]').trigger('click');
    expect(view.find('[data-testid="redownload-failed"]').exists()).toBe(false);
  });
});
