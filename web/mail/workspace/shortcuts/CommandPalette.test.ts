import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { createMemoryHistory, createRouter } from 'vue-router';
import { i18n } from '@/i18n';
import CommandPalette from './CommandPalette.vue';

async function mountPalette(initialQuery = '') {
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:path(.*)*', component: { render: () => null } }] });
  await router.push('/webmail');
  const palette = mount(CommandPalette, { props: { mailboxId: null, initialQuery }, global: { plugins: [router, i18n] }, attachTo: document.body });
  return { palette, router, input: palette.get<HTMLInputElement>('#velmora-cmd-palette-input') };
}

const highlighted = (palette: Awaited<ReturnType<typeof mountPalette>>['palette']) => palette.get('[aria-selected="true"]').attributes('data-command');

afterEach(() => {
  document.body.innerHTML = '';
});

describe('CommandPalette', () => {
  it('starts focused with its initial text, and filters as the user types', async () => {
    const { palette, input } = await mountPalette('sent');
    expect(document.activeElement).toBe(input.element);
    expect(input.element.value).toBe('sent');
    const ids = palette.findAll('[data-command]').map((row) => row.attributes('data-command'));
    expect(ids).toContain('go-sent');
    expect(ids.at(-1)).toBe('search-mail');
    await input.setValue('qqqq');
    expect(palette.get('[data-testid="palette-empty"]').text()).toBe('No commands match "qqqq"');
  });

  it('wraps the highlight with the arrows and resets it when the text changes', async () => {
    const { palette, input } = await mountPalette();
    await input.trigger('keydown', { key: 'ArrowUp' });
    expect(highlighted(palette)).toBe('open-keyboard-help');
    await input.trigger('keydown', { key: 'ArrowDown' });
    expect(highlighted(palette)).toBe('compose');
    await input.trigger('keydown', { key: 'ArrowDown' });
    expect(highlighted(palette)).toBe('go-inbox');
    await input.setValue('gti');
    expect(highlighted(palette)).toBe('go-inbox');
  });

  it('runs the highlighted command on Enter, then reports it and closes', async () => {
    const { palette, input, router } = await mountPalette('gti');
    await input.trigger('keydown', { key: 'ArrowUp' });
    expect(highlighted(palette)).toBe('search-mail');
    await input.trigger('keydown', { key: 'Enter' });
    await flushPromises();
    expect(palette.emitted('search')).toEqual([['gti']]);
    expect(palette.emitted('run')).toEqual([['search-mail']]);
    expect(palette.emitted('close')).toHaveLength(1);
    expect(router.currentRoute.value.fullPath).toBe('/webmail?q=gti');
  });

  it('closes on Escape and on a backdrop click', async () => {
    const { palette } = await mountPalette();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await palette.get('[data-testid="command-palette-backdrop"]').trigger('click');
    expect(palette.emitted('close')).toHaveLength(2);
  });
});
