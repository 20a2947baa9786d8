import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { mount } from '@vue/test-utils';
import { createMemoryHistory } from 'vue-router';
import { i18n } from '@/i18n';
import App from './App.vue';
import { createAppRouter } from './routes';
import { fakeBridge } from './updater/fake-bridge';

const page = () => Promise.resolve(defineComponent({ setup: () => () => h('div', 'page') }));

// The root reads the platform when it is set up: give the page a shell bridge first.
async function mountDesktopApp() {
  const bridge = fakeBridge({
    'plugin:updater|check': () => null,
    'plugin:menu|create_default': () => [1, 'Menu'],
    'plugin:menu|items': () => [[2, 'Submenu']],
    'plugin:menu|text': () => 'Help',
    'plugin:menu|new': () => [3, 'MenuItem'],
    'plugin:menu|append': () => null,
    'plugin:menu|set_as_app_menu': () => null,
  });
  (window as unknown as { ShellBridge: unknown }).ShellBridge = { invoke: bridge.invoke };
  (window as unknown as { ShellChannel: unknown }).ShellChannel = class {};
  const router = createAppRouter(createMemoryHistory(), { login: page, webmail: page, confidentialViewer: page });
  await router.push('/webmail/login');
  vi.useFakeTimers();
  const wrapper = mount(App, { global: { plugins: [router, i18n] } });
  await vi.advanceTimersByTimeAsync(0);
  return { bridge, wrapper };
}

afterEach(() => {
  vi.useRealTimers();
  delete (window as { ShellBridge?: unknown }).ShellBridge;
  delete (window as { ShellChannel?: unknown }).ShellChannel;
});

describe('App in the desktop shell', () => {
  it('installs the menu at once and checks for updates 8 s after start, then daily', async () => {
    const { bridge, wrapper } = await mountDesktopApp();
    const checks = () => bridge.keys().filter((key) => key === 'plugin:updater|check').length;
    expect(bridge.keys()).toContain('plugin:menu|set_as_app_menu');
    expect(checks()).toBe(0);
    await vi.advanceTimersByTimeAsync(7_999);
    expect(checks()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(24 * 60 * 60 * 1000);
    expect(checks()).toBe(2);
    wrapper.unmount();
    await vi.advanceTimersByTimeAsync(24 * 60 * 60 * 1000);
    expect(checks()).toBe(2);
  });
});
