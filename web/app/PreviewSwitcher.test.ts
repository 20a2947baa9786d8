import { i18n } from '@/i18n';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { flushPromises, mount } from '@vue/test-utils';
import { createMemoryHistory } from 'vue-router';
import { createAppRouter } from './routes';

const stubPage = () => Promise.resolve(defineComponent({ render: () => h('div') }));

async function mountSwitcher(path = '/webmail?folder=inbox') {
  vi.resetModules();
  const { default: PreviewSwitcher } = await import('./PreviewSwitcher.vue');
  const { applyDesktopLayout } = await import('./layout');
  applyDesktopLayout();
  localStorage.setItem('webmail_token', 'tok');
  const router = createAppRouter(createMemoryHistory(), { login: stubPage, webmail: stubPage, confidentialViewer: stubPage });
  await router.push(path);
  const wrapper = mount(PreviewSwitcher, { global: { plugins: [router, i18n] } });
  await flushPromises();
  const tab = (label: string) => wrapper.findAll('[role="tab"]').find((t) => t.text() === label)!;
  const selected = () => wrapper.find('[role="tab"][aria-selected="true"]').text();
  return { wrapper, tab, selected };
}

const stored = (key: string) => localStorage.getItem(key);
const layoutAttribute = () => document.documentElement.getAttribute('data-layout');

afterEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute('data-layout');
});

describe('PreviewSwitcher', () => {
  it.each([
    // stored choice, stored layout, initial tab
    [null, null, 'Web'],
    [null, 'classic', 'Desktop'],
    ['web', 'native', 'Web'],
    ['desktop', null, 'Desktop'],
    ['nonsense', 'modern', 'Desktop'],
  ])('starts on the stored choice %s (layout %s) → %s', async (choice, layout, initial) => {
    if (choice) localStorage.setItem('velmora.previewShell', choice);
    if (layout) localStorage.setItem('velmora.desktopLayout', layout);
    const { selected } = await mountSwitcher();
    expect(selected()).toBe(initial);
  });

  it('remembers the desktop layout when going to Web and restores it on Desktop', async () => {
    localStorage.setItem('velmora.desktopLayout', 'classic');
    const { tab, selected } = await mountSwitcher();
    await tab('Web').trigger('click');
    expect([selected(), stored('velmora.previewShell'), stored('velmora.previewShell.lastDesktop')]).toEqual(['Web', 'web', 'classic']);
    expect(layoutAttribute()).toBeNull();
    await tab('Desktop').trigger('click');
    expect([selected(), layoutAttribute()]).toEqual(['Desktop', 'classic']);
  });

  it.each([
    [null, 'native'],
    ['standard', 'native'],
    ['modern', 'modern'],
  ])('Desktop with remembered layout %s sets %s', async (remembered, expected) => {
    if (remembered) localStorage.setItem('velmora.previewShell.lastDesktop', remembered);
    const { tab } = await mountSwitcher();
    await tab('Desktop').trigger('click');
    expect(layoutAttribute()).toBe(expected);
  });

  it('shows the page in a phone frame and goes back to Web on a backdrop click', async () => {
    localStorage.setItem('velmora.desktopLayout', 'modern');
    const { wrapper, tab, selected } = await mountSwitcher('/webmail?folder=inbox');
    await tab('Mobile').trigger('click');
    const frame = wrapper.get('iframe[title="Mobile preview"]');
    const src = new URL(frame.attributes('src')!);
    expect(src.pathname).toBe('/webmail');
    expect(Object.fromEntries(src.searchParams)).toEqual({ folder: 'inbox', shell: 'phone' });
    expect(frame.attributes('width')).toBe('390');

    await frame.trigger('click');
    expect(selected()).toBe('Mobile');
    await wrapper.get('[data-testid="phone-preview-backdrop"]').trigger('click');
    expect(selected()).toBe('Web');
    expect(wrapper.find('iframe').exists()).toBe(false);
    expect(stored('velmora.previewShell.lastDesktop')).toBe('modern');
  });
});
