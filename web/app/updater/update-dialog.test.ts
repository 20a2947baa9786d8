import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDesktopUpdater } from './desktop-updater';
import { fakeBridge, LINUX_UA, WINDOWS_UA } from './fake-bridge';
import type { Translate } from './native';
import { showDesktopUpdateDialog } from './update-dialog';
import { i18n } from '@/i18n';

const t = i18n.global.t as unknown as Translate;
const RELEASE = { rid: 3, currentVersion: '1.0.0', version: '1.1.0' };

function setUp(answers: Parameters<typeof fakeBridge>[0], userAgent = LINUX_UA) {
  const bridge = fakeBridge({
    'plugin:app|version': () => '1.0.0',
    'plugin:dialog|message': () => null,
    'plugin:updater|download': () => 4,
    'plugin:updater|install': () => null,
    ...answers,
  });
  const updater = createDesktopUpdater({ isDesktop: () => true, userAgent: () => userAgent, bridge, now: () => 5 });
  const env = { isDesktop: () => true, bridge, updater: () => updater };
  const dialog = () => bridge.calls.find((call) => call.key === 'plugin:dialog|message')?.args;
  return { bridge, updater, env, dialog };
}

afterEach(() => vi.restoreAllMocks());

describe('update result dialog', () => {
  it('says the running version is up to date', async () => {
    const { env, dialog } = setUp({ 'plugin:updater|check': () => null });
    await showDesktopUpdateDialog(t, env);
    expect(dialog()).toEqual({ message: 'Velmora Mail 1.0.0 is up to date.', title: 'Velmora Mail' });
  });

  it('shows an empty version when the running version cannot be read', async () => {
    const { env, dialog } = setUp({ 'plugin:updater|check': () => null, 'plugin:app|version': () => Promise.reject('no') });
    await showDesktopUpdateDialog(t, env);
    expect(dialog()?.message).toBe('Velmora Mail  is up to date.');
  });

  it('says a found release is downloading in the background', async () => {
    const { env, dialog } = setUp({
      'plugin:updater|check': () => RELEASE,
      'plugin:updater|download': () => new Promise(() => {}),
    });
    await showDesktopUpdateDialog(t, env);
    expect(dialog()?.message).toMatch(/^Version 1\.1\.0 is downloading in the background\./);
  });

  it('says a downloaded release is ready', async () => {
    const { env, updater, dialog } = setUp({ 'plugin:updater|check': () => RELEASE }, WINDOWS_UA);
    await updater.check();
    await new Promise((resolve) => setTimeout(resolve, 0));
    await showDesktopUpdateDialog(t, env);
    expect(dialog()?.message).toBe('Version 1.1.0 is downloaded. Click "Restart to update" in the bottom left corner to finish.');
  });

  it('shows a failed check as an error box with the service text', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { env, dialog } = setUp({
      'plugin:updater|check': () => Promise.reject('Could not fetch a valid release JSON from the remote'),
    });
    await showDesktopUpdateDialog(t, env);
    expect(dialog()).toEqual({
      message: 'Could not fetch a valid release JSON from the remote',
      title: 'Velmora Mail',
      kind: 'error',
    });
  });

  it('shares a check already in flight', async () => {
    const { env, updater, bridge } = setUp({ 'plugin:updater|check': () => null });
    const timer = updater.check();
    await showDesktopUpdateDialog(t, env);
    await timer;
    expect(bridge.keys().filter((key) => key === 'plugin:updater|check')).toHaveLength(1);
  });
});
