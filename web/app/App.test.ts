import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, onUnmounted } from 'vue';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { createMemoryHistory, type Router } from 'vue-router';
import { i18n } from '@/i18n';
import App from './App.vue';
import { createAppRouter } from './routes';

// Each routed page counts its creations; instance ids tell a kept page from a new one.
let created = 0;
let destroyed = 0;
const countingPage = (name: string) =>
  defineComponent({
    name,
    setup() {
      const instance = ++created;
      onUnmounted(() => destroyed++);
      return () => h('div', { class: 'page', 'data-instance': instance }, name);
    },
  });
const pages = {
  login: () => Promise.resolve(countingPage('login')),
  webmail: () => Promise.resolve(countingPage('webmail')),
  confidentialViewer: () => Promise.resolve(countingPage('confidential')),
};

async function mountAt(path: string): Promise<{ wrapper: VueWrapper; router: Router }> {
  const router = createAppRouter(createMemoryHistory(), pages);
  await router.push(path);
  const wrapper = mount(App, { global: { plugins: [router, i18n] }, attachTo: document.body });
  mounted.push(wrapper);
  await flushPromises();
  return { wrapper, router };
}

async function wake(): Promise<void> {
  window.dispatchEvent(new CustomEvent('api:wakeup'));
  await flushPromises();
}

const mounted: VueWrapper[] = [];
const instanceOf = (wrapper: VueWrapper) => wrapper.get('.page').attributes('data-instance');

beforeEach(() => {
  created = 0;
  destroyed = 0;
  localStorage.setItem('webmail_token', 'tok');
});
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  localStorage.clear();
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('App routed page', () => {
  it('re-creates the mail page on each wake-up', async () => {
    const { wrapper } = await mountAt('/webmail');
    expect(created).toBe(1);
    await wake();
    await wake();
    expect(created).toBe(3);
    expect(destroyed).toBe(2);
    expect(instanceOf(wrapper)).toBe('3');
  });

  it('keeps the mail page, and reloads its data in place, while it holds unsaved work', async () => {
    const { holdUnsavedWork } = await import('./unsaved-work');
    const { useMailboxRefresh } = await import('@/data/mailbox-refresh');
    const { signal } = useMailboxRefresh();
    const { wrapper } = await mountAt('/webmail');
    let typing = true;
    const release = holdUnsavedWork(() => typing);
    const before = signal.value;
    await wake();
    expect(instanceOf(wrapper)).toBe('1');
    expect(signal.value).toBe(before + 1);
    // Once the work is stored the next wake-up rebuilds as before.
    typing = false;
    await wake();
    expect(instanceOf(wrapper)).toBe('2');
    release();
  });

  it.each([
    ['/webmail/login', null],
    ['/webmail/login?add=1', 'tok'],
    ['/confidential/abc', null],
  ])('keeps the page on %s', async (path, token) => {
    if (token === null) localStorage.removeItem('webmail_token');
    const { router } = await mountAt(path);
    expect(router.currentRoute.value.fullPath).toBe(path);
    await wake();
    expect(created).toBe(1);
    expect(destroyed).toBe(0);
  });

  it('keeps the instance when only the query changes, and replaces it when the path changes', async () => {
    const { wrapper, router } = await mountAt('/webmail');
    await router.push('/webmail?folder=sent');
    await flushPromises();
    expect(instanceOf(wrapper)).toBe('1');
    await router.push('/webmail/sent');
    await flushPromises();
    expect(instanceOf(wrapper)).toBe('2');
  });

  it('stops listening for wake-ups once unmounted', async () => {
    const added = vi.spyOn(window, 'addEventListener');
    const removed = vi.spyOn(window, 'removeEventListener');
    const { wrapper } = await mountAt('/webmail');
    const listener = added.mock.calls.find(([type]) => type === 'api:wakeup')?.[1];
    expect(listener).toBeTypeOf('function');
    mounted.splice(mounted.indexOf(wrapper), 1);
    wrapper.unmount();
    expect(removed).toHaveBeenCalledWith('api:wakeup', listener);
    await wake();
    expect(created).toBe(1);
  });

  it('shows the preview switcher in the web build unless the page previews a phone', async () => {
    const plain = await mountAt('/webmail');
    expect(plain.wrapper.find('[role="tablist"][aria-label="Preview shell"]').exists()).toBe(true);
    const phone = await mountAt('/webmail?shell=phone');
    expect(phone.wrapper.find('[role="tablist"]').exists()).toBe(false);
  });
});
