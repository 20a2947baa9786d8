import { i18n } from '@/i18n';
import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextStarValue, starVariants } from './star-variants';
import MultiStarButton from './MultiStarButton.vue';
import ImportanceMarker from './ImportanceMarker.vue';

describe('star cycle', () => {
  it.each<[string | null, string[] | undefined, boolean, string | null]>([
    [null, ['yellow-star', 'red-bang'], false, 'yellow-star'],
    ['yellow-star', ['yellow-star', 'red-bang'], false, 'red-bang'],
    ['red-bang', ['yellow-star', 'red-bang'], false, null],
    ['yellow-star', ['yellow-star', 'red-bang'], true, 'red-bang'],
    ['red-bang', ['yellow-star', 'red-bang'], true, 'yellow-star'],
    // Table order, not the order the user listed them in.
    [null, ['blue-info', 'orange-star'], false, 'orange-star'],
    [null, [], false, 'yellow-star'],
    ['yellow-star', [], false, null],
    [null, undefined, false, 'yellow-star'],
    // A variant not in use starts the cycle over.
    ['blue-star', ['yellow-star'], false, 'yellow-star'],
    ['no-such-star', ['yellow-star'], true, 'yellow-star'],
    // Ids in use that no variant has leave an empty cycle.
    ['yellow-star', ['gone'], false, null],
  ])('%s with %j (shift %s) → %s', (current, inUse, backward, expected) => {
    expect(nextStarValue(current, inUse, backward)).toBe(expected);
  });

  it('has twelve distinct variants', () => {
    expect(new Set(starVariants.map((variant) => variant.id)).size).toBe(12);
  });
});

describe('MultiStarButton', () => {
  it('steps on click and back with Shift', async () => {
    const wrapper = mount(MultiStarButton, { global: { plugins: [i18n] }, props: { modelValue: 'yellow-star', starsInUse: ['yellow-star', 'red-bang'] } });
    const button = wrapper.find('.multi-star-button');
    expect(button.attributes('title')).toBe('Yellow star');
    await button.trigger('click');
    await button.trigger('click', { shiftKey: true });
    expect(wrapper.emitted('update:modelValue')).toEqual([['red-bang'], ['red-bang']]);
  });

  it('clears a starred row with one click when one variant is in use', async () => {
    const wrapper = mount(MultiStarButton, { global: { plugins: [i18n] }, props: { modelValue: 'yellow-star', starsInUse: [] } });
    await wrapper.find('.multi-star-button').trigger('click');
    expect(wrapper.emitted('update:modelValue')).toEqual([[null]]);
  });

  it('shows an outline star titled Star when not starred', () => {
    const wrapper = mount(MultiStarButton, { global: { plugins: [i18n] }, props: { modelValue: null } });
    expect(wrapper.find('.multi-star-button').attributes('title')).toBe('Star');
    expect(wrapper.find('[data-glyph]').exists()).toBe(false);
  });

  it('picks any variant from the grid, clears from it, and closes on the next click outside', async () => {
    const wrapper = mount(MultiStarButton, { global: { plugins: [i18n] }, props: { modelValue: 'red-star' }, attachTo: document.body });
    const button = wrapper.find('.multi-star-button');
    await button.trigger('contextmenu');
    expect(wrapper.findAll('.multi-star-choice')).toHaveLength(12);
    expect(wrapper.find('.multi-star-choice.ring-2').attributes('data-variant')).toBe('red-star');
    await wrapper.find('[data-variant="green-check"].multi-star-choice').trigger('click');
    expect(wrapper.find('.multi-star-grid').exists()).toBe(false);

    await button.trigger('contextmenu');
    await wrapper.find('.multi-star-clear').trigger('click');
    expect(wrapper.emitted('update:modelValue')).toEqual([['green-check'], [null]]);

    await button.trigger('contextmenu');
    await wrapper.find('.multi-star-choice').trigger('keydown', { key: 'Escape' });
    expect(wrapper.find('.multi-star-grid').exists()).toBe(false);

    await button.trigger('contextmenu');
    document.body.click();
    await wrapper.vm.$nextTick();
    expect(wrapper.find('.multi-star-grid').exists()).toBe(false);
    wrapper.unmount();
  });
});

describe('ImportanceMarker', () => {
  it.each([
    [true, true, true],
    [true, undefined, true],
    [true, false, false],
    [false, true, false],
  ])('important %s, enabled %s → shown %s', (important, enabled, shown) => {
    const wrapper = mount(ImportanceMarker, { global: { plugins: [i18n] }, props: { important, enabled } });
    const marker = wrapper.find('[aria-label="Important"]');
    expect(marker.exists() && marker.attributes('hidden') === undefined).toBe(shown);
  });
});
