import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { i18n } from '@/i18n';
import SearchField from './SearchField.vue';
import SearchChips from './SearchChips.vue';
import AdvancedSearchModal from './AdvancedSearchModal.vue';

const global = { plugins: [i18n] };

describe('SearchField', () => {
  it('sends every input up as typed and offers clear only while there is text', async () => {
    const wrapper = mount(SearchField, { props: { modelValue: '' }, attachTo: document.body });
    expect(wrapper.find('.search-field-clear').exists()).toBe(false);
    expect(wrapper.find('.search-field-advanced').exists()).toBe(false);
    await wrapper.find('input').setValue('from:bo');
    expect(wrapper.emitted('update:modelValue')).toEqual([['from:bo']]);
    await wrapper.setProps({ modelValue: 'from:bo' });
    expect(wrapper.find('.search-field-clear').attributes('title')).toBe('Clear search');
    wrapper.unmount();
  });

  it.each(['Escape', 'clear button'])('%s empties the field and keeps the focus in it', async (how) => {
    const wrapper = mount(SearchField, { props: { modelValue: 'hello' }, attachTo: document.body });
    const input = wrapper.find('input');
    if (how === 'Escape') await input.trigger('keydown', { key: 'Escape' });
    else await wrapper.find('.search-field-clear').trigger('click');
    expect(wrapper.emitted('update:modelValue')).toEqual([['']]);
    expect(document.activeElement).toBe(input.element);
    wrapper.unmount();
  });

  it('asks for the advanced search and takes a smaller size', async () => {
    const wrapper = mount(SearchField, { props: { modelValue: '', advanced: true, size: 'sm', advancedTitle: 'Options' } });
    expect(wrapper.find('.search-field').classes()).toContain('h-9');
    const button = wrapper.find('.search-field-advanced');
    expect(button.attributes('title')).toBe('Options');
    await button.trigger('click');
    expect(wrapper.emitted('advanced')).toHaveLength(1);
  });
});

describe('SearchChips', () => {
  it('shows nothing for an empty query', () => {
    expect(mount(SearchChips, { global: { plugins: [i18n] }, props: { query: '  ' } }).find('.search-chips').exists()).toBe(false);
  });

  it('shows operator terms first with their tooltips', () => {
    const wrapper = mount(SearchChips, { global: { plugins: [i18n] }, props: { query: 'hello subject:"weekly report"' } });
    const chips = wrapper.findAll('.search-chip-edit');
    expect(chips.map((chip) => chip.text())).toEqual(['subject:weekly report', 'hello']);
    expect(chips.map((chip) => chip.attributes('title'))).toEqual(['subject: weekly report', 'hello']);
    expect(wrapper.find('.search-chip-operator').classes()).toContain('text-blue-600');
  });

  it.each([
    [0, 'hello'],
    [1, 'from:bob'],
  ])('removing chip %i of "hello from:bob" leaves %s', async (index, rest) => {
    const wrapper = mount(SearchChips, { global: { plugins: [i18n] }, props: { query: 'hello from:bob' } });
    await wrapper.findAll('.search-chip-remove')[index].trigger('click');
    expect(wrapper.emitted('update:query')).toEqual([[rest]]);
    expect(wrapper.emitted('edit')).toBeUndefined();
  });

  it('edits on a chip click and clears all', async () => {
    const wrapper = mount(SearchChips, { global: { plugins: [i18n] }, props: { query: 'a b' } });
    await wrapper.find('.search-chip-edit').trigger('click');
    await wrapper.find('.search-chips-clear').trigger('click');
    expect(wrapper.emitted('edit')).toHaveLength(1);
    expect(wrapper.emitted('clear')).toHaveLength(1);
  });
});

describe('AdvancedSearchModal', () => {
  function mountModal(initialQuery: string) {
    return mount(AdvancedSearchModal, { props: { open: true, initialQuery }, global, attachTo: document.body });
  }

  it('searches with the built query and a copy of the form, then closes', async () => {
    const wrapper = mountModal('label:news');
    expect((wrapper.find('#adv-has').element as HTMLInputElement).value).toBe('label:news');
    await wrapper.find('#adv-from').setValue('Ann Lee');
    await wrapper.find('#adv-size').setValue('5');
    await wrapper.find('form').trigger('submit');
    const [query, form] = wrapper.emitted('search')![0] as [string, { from: string; size: number }];
    expect(query).toBe('from:"Ann Lee" label:news larger:5M in:anywhere');
    expect(form).toMatchObject({ from: 'Ann Lee', size: 5 });
    expect(wrapper.emitted('close')).toHaveLength(1);
    wrapper.unmount();
  });

  it('refuses a negative size with an error at the field instead of searching', async () => {
    const wrapper = mountModal('');
    await wrapper.find('#adv-size').setValue('-5');
    await wrapper.find('form').trigger('submit');
    await wrapper.find('.advanced-search-filter').trigger('click');
    expect(wrapper.emitted('search')).toBeUndefined();
    expect(wrapper.emitted('create-filter')).toBeUndefined();
    expect(wrapper.find('#adv-size').attributes('aria-invalid')).toBe('true');
    expect(wrapper.text()).toContain('A size cannot be below 0');
    await wrapper.find('#adv-size').setValue('5');
    await wrapper.find('form').trigger('submit');
    expect(wrapper.emitted('search')![0][0]).toBe('larger:5M in:anywhere');
    wrapper.unmount();
  });

  it('starts afresh on every opening and keeps one folder term', async () => {
    const wrapper = mountModal('');
    await wrapper.find('#adv-subject').setValue('draft');
    await wrapper.setProps({ open: false });
    await wrapper.setProps({ open: true, initialQuery: 'from:bob in:anywhere' });
    await nextTick();
    expect((wrapper.find('#adv-subject').element as HTMLInputElement).value).toBe('');
    await wrapper.find('form').trigger('submit');
    expect(wrapper.emitted('search')![0][0]).toBe('from:bob in:anywhere');
    wrapper.unmount();
  });

  it('offers the built query as a new filter without closing', async () => {
    const wrapper = mountModal('report');
    await wrapper.find('.advanced-search-filter').trigger('click');
    expect(wrapper.emitted('create-filter')).toEqual([['report in:anywhere']]);
    expect(wrapper.emitted('close')).toBeUndefined();
    wrapper.unmount();
  });

  it('starts in the first field and closes on Escape', async () => {
    const wrapper = mountModal('');
    await nextTick();
    expect(document.activeElement?.id).toBe('adv-from');
    await wrapper.find('#adv-subject').trigger('keydown', { key: 'Escape' });
    expect(wrapper.emitted('close')).toHaveLength(1);
    expect(wrapper.emitted('search')).toBeUndefined();
    wrapper.unmount();
  });

  it('closes from the backdrop and the close button, not from a click inside', async () => {
    const wrapper = mountModal('');
    await wrapper.find('.advanced-search').trigger('click');
    expect(wrapper.emitted('close')).toBeUndefined();
    await wrapper.find('.advanced-search-backdrop').trigger('click');
    await wrapper.find('.advanced-search-close').trigger('click');
    expect(wrapper.emitted('close')).toHaveLength(2);
    expect(wrapper.find('.advanced-search-close').attributes('aria-label')).toBe('Close');
    wrapper.unmount();
  });
});
