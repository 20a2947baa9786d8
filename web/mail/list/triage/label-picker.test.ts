import { describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { reactive } from 'vue';
import { i18n } from '@/i18n';
import LabelPicker from './LabelPicker.vue';
import { labelSelectionChanges, mailLabelsKey, slugifyLabel, type PickerLabel } from './label-source';

function labelStore(labels: PickerLabel[]) {
  const store = reactive({
    labels,
    createLabel: vi.fn(async ({ displayName }: { displayName: string }) => {
      const label = { slug: slugifyLabel(displayName), displayName, color: '#123456' };
      store.labels.push(label);
      return label;
    }),
  });
  return store;
}

const fixtureLabels = (): PickerLabel[] => [
  { slug: 'work', displayName: 'Work', color: '#d93025' },
  { slug: 'news', displayName: 'News', color: '#1a73e8' },
  { slug: 'travel/2026', displayName: 'Trips', color: '#34a853' },
];

function mountPicker(initialSlugs: string[], store = labelStore(fixtureLabels())) {
  const lookup = vi.fn(() => store);
  const wrapper = mount(LabelPicker, {
    props: { open: true, mailboxId: 'box-1', initialSlugs },
    global: { plugins: [i18n], provide: { [mailLabelsKey as symbol]: lookup } },
  });
  const names = () => wrapper.findAll('.label-picker-row').map((row) => row.text());
  return { wrapper, store, lookup, names };
}

describe('label selection changes', () => {
  it.each([
    [['work'], ['news'], ['news'], ['work']],
    [['work'], ['work'], [], []],
    [[], ['a', 'b'], ['a', 'b'], []],
    [['a', 'b', 'a'], [], [], ['a', 'b']],
  ])('%j → %j adds %j, removes %j', (initial, ticked, added, removed) => {
    expect(labelSelectionChanges(initial, ticked)).toEqual({ added, removed });
  });
});

describe('LabelPicker', () => {
  it('applies the additions, then the removals, then closes', async () => {
    const { wrapper, lookup } = mountPicker(['work']);
    expect(lookup).toHaveBeenCalledWith('box-1');
    await wrapper.find('#label-pick-work').trigger('change');
    await wrapper.find('#label-pick-news').trigger('change');
    await wrapper.find('.label-picker-apply').trigger('click');
    expect(Object.keys(wrapper.emitted()).filter((name) => ['apply', 'remove', 'close'].includes(name))).toEqual(['apply', 'remove', 'close']);
    expect(wrapper.emitted('apply')).toEqual([[['news']]]);
    expect(wrapper.emitted('remove')).toEqual([[['work']]]);
    expect(wrapper.emitted('close')).toHaveLength(1);
  });

  it('only closes when nothing changed, and on cancel', async () => {
    const { wrapper } = mountPicker(['work']);
    await wrapper.find('#label-pick-news').trigger('change');
    await wrapper.find('#label-pick-news').trigger('change');
    await wrapper.find('.label-picker-apply').trigger('click');
    await wrapper.find('.label-picker-cancel').trigger('click');
    await wrapper.find('.label-picker-filter').trigger('keydown', { key: 'Escape' });
    expect(wrapper.emitted('apply')).toBeUndefined();
    expect(wrapper.emitted('remove')).toBeUndefined();
    expect(wrapper.emitted('close')).toHaveLength(3);
  });

  it('filters by name or slug and says when nothing is there', async () => {
    const { wrapper, names } = mountPicker([]);
    expect(names()).toEqual(['Work', 'News', 'Trips']);
    await wrapper.find('.label-picker-filter').setValue('  TRAVEL ');
    expect(names()).toEqual(['Trips']);
    await wrapper.find('.label-picker-filter').setValue('zzz');
    expect(wrapper.find('.label-picker-empty').text()).toBe('No labels yet');
  });

  it.each([
    ['news', false],
    [' NEWS ', false],
    // "Trips" is a name; its slug is no reason to hold back a new label.
    ['travel', true],
    ['Receipts', true],
  ])('filter %j offers to create: %s', async (text, offered) => {
    const { wrapper } = mountPicker([]);
    await wrapper.find('.label-picker-filter').setValue(text);
    expect(wrapper.find('.label-picker-create').exists()).toBe(offered);
  });

  it('creates a label, ticks it and empties the filter', async () => {
    const { wrapper, store } = mountPicker([]);
    await wrapper.find('.label-picker-filter').setValue('Big Plans');
    expect(wrapper.find('.label-picker-create').text()).toBe('Create "Big Plans"');
    await wrapper.find('.label-picker-create').trigger('click');
    await flushPromises();
    expect(store.createLabel).toHaveBeenCalledWith({ displayName: 'Big Plans' });
    expect((wrapper.find('.label-picker-filter').element as HTMLInputElement).value).toBe('');
    expect((wrapper.find('#label-pick-big-plans').element as HTMLInputElement).checked).toBe(true);
    await wrapper.find('.label-picker-apply').trigger('click');
    expect(wrapper.emitted('apply')).toEqual([[['big-plans']]]);
  });

  it('starts again from the host slugs at each opening and when they change while open', async () => {
    const { wrapper } = mountPicker(['work']);
    await wrapper.find('#label-pick-news').trigger('change');
    await wrapper.find('.label-picker-filter').setValue('ne');
    await wrapper.setProps({ open: false });
    await wrapper.setProps({ open: true });
    expect((wrapper.find('.label-picker-filter').element as HTMLInputElement).value).toBe('');
    expect((wrapper.find('#label-pick-news').element as HTMLInputElement).checked).toBe(false);
    await wrapper.setProps({ initialSlugs: ['news'] });
    expect((wrapper.find('#label-pick-news').element as HTMLInputElement).checked).toBe(true);
    expect((wrapper.find('#label-pick-work').element as HTMLInputElement).checked).toBe(false);
  });

  it('keeps labels made without a labels store in the picker itself', async () => {
    const wrapper = mount(LabelPicker, { props: { open: true, initialSlugs: [] }, global: { plugins: [i18n] } });
    await wrapper.find('.label-picker-filter').setValue('Later');
    await wrapper.find('.label-picker-create').trigger('click');
    await flushPromises();
    expect(wrapper.findAll('.label-picker-row').map((row) => row.text())).toEqual(['Later']);
  });

  it.each([
    ['  Big  Plans ', 'big-plans'],
    ['Ünïcode & more!', 'ncode--more'],
    ['a/b_c', 'a/b_c'],
    ['x'.repeat(70), 'x'.repeat(60)],
  ])('slug of %j is %j', (name, slug) => {
    expect(slugifyLabel(name)).toBe(slug);
  });
});
