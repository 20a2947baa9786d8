import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { fakeBridge } from './updater/fake-bridge';

// The pill reads the page's one store; give the page a shell bridge before it is made.
function installShell(installAnswer: () => unknown = () => null) {
  const bridge = fakeBridge({
    'plugin:updater|check': () => ({ rid: 1, currentVersion: '1.0.0', version: '2.0.0' }),
    'plugin:updater|download': () => 2,
    'plugin:updater|install': installAnswer,
    'plugin:process|restart': () => null,
  });
  (window as unknown as { ShellBridge: unknown }).ShellBridge = { invoke: bridge.invoke };
  (window as unknown as { ShellChannel: unknown }).ShellChannel = class {
    toJSON() {
      return '__CHANNEL__:1';
    }
  };
  return bridge;
}

afterEach(() => {
  delete (window as { ShellBridge?: unknown }).ShellBridge;
  delete (window as { ShellChannel?: unknown }).ShellChannel;
  vi.restoreAllMocks();
  vi.resetModules();
});

describe('update restart pill', () => {
  it('shows once the update is ready and restarts into it on click', async () => {
    const bridge = installShell();
    const { default: Pill } = await import('./UpdateRestartPill.vue');
    const { useDesktopUpdater } = await import('./updater');
    const wrapper = mount(Pill, { global: { plugins: [i18n] } });
    expect(wrapper.find('[data-testid="update-restart-pill"]').exists()).toBe(false);

    await useDesktopUpdater().check();
    await flushPromises();
    const pill = wrapper.get('[data-testid="update-restart-pill"]');
    expect(pill.text()).toContain('Update 2.0.0 ready');
    expect(pill.text()).toContain('Restart Velmora Mail to finish');

    await pill.trigger('click');
    await flushPromises();
    expect(bridge.keys().at(-1)).toBe('plugin:process|restart');
    wrapper.unmount();
  });

  it('hides while an install runs', async () => {
    let finishInstall: () => void = () => {};
    installShell(() => new Promise<void>((resolve) => (finishInstall = resolve)));
    const { default: Pill } = await import('./UpdateRestartPill.vue');
    const { useDesktopUpdater } = await import('./updater');
    const wrapper = mount(Pill, { global: { plugins: [i18n] } });
    await useDesktopUpdater().check();
    await flushPromises();
    expect(useDesktopUpdater().state.installing).toBe(true);
    expect(wrapper.find('[data-testid="update-restart-pill"]').exists()).toBe(false);
    finishInstall();
    await flushPromises();
    expect(wrapper.find('[data-testid="update-restart-pill"]').exists()).toBe(true);
    wrapper.unmount();
  });
});
