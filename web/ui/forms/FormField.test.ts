import { afterEach, describe, expect, it, vi } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import { defineComponent, h, nextTick, ref } from 'vue';
import FormField from './FormField.vue';
import { useDropdownRegistry } from './dropdown-registry';
import { setLocale } from '@/i18n';

const mounted: VueWrapper[] = [];
function field(props: Record<string, unknown>) {
  const wrapper = mount(FormField, { props, attachTo: document.body });
  mounted.push(wrapper);
  return wrapper;
}
afterEach(() => {
  while (mounted.length) mounted.pop()!.unmount();
  setLocale('en');
  vi.restoreAllMocks();
});

const emitted = (wrapper: VueWrapper, name = 'update:modelValue') => (wrapper.emitted(name) ?? []).map((args) => args[0]);

describe('text fields', () => {
  it.each([
    [undefined, ''],
    [null, ''],
    [0, ''],
    [false, ''],
    ['hello', 'hello'],
    [42, '42'],
  ])('an input with modelValue %j shows %j', (modelValue, shown) => {
    expect((field({ modelValue }).find('input').element as HTMLInputElement).value).toBe(shown);
  });

  it('emits each keystroke as a string and passes Enter to both key listeners', async () => {
    const wrapper = field({ modelValue: '' });
    const input = wrapper.find('input');
    await input.setValue('abc');
    await input.trigger('keydown', { key: 'Enter' });
    await input.trigger('keyup', { key: 'Enter' });
    expect(emitted(wrapper)).toEqual(['abc']);
    expect((wrapper.emitted('keydown')![0][0] as KeyboardEvent).key).toBe('Enter');
    expect((wrapper.emitted('keyup')![0][0] as KeyboardEvent).key).toBe('Enter');
  });

  it.each([
    ['password', { 'data-lpignore': 'true', 'data-form-type': 'other', spellcheck: 'false' }],
    ['email', { 'data-lpignore': 'true', 'data-form-type': null, spellcheck: null }],
    ['text', { 'data-lpignore': null, 'data-form-type': null, spellcheck: null }],
  ])('a %s input carries the password-manager attributes it needs', (inputType, attributes) => {
    const input = field({ inputType }).find('input').element;
    for (const [name, value] of Object.entries(attributes)) expect(input.getAttribute(name)).toBe(value);
  });

  it('a read-only password field becomes editable on focus, before focus is emitted', async () => {
    let readonlyAtFocus: boolean | undefined;
    const wrapper = mount(
      defineComponent(() => () =>
        h(FormField, {
          inputType: 'password',
          readonly: true,
          onFocus: (event: FocusEvent) => {
            readonlyAtFocus = (event.target as HTMLInputElement).hasAttribute('readonly');
          },
        }),
      ),
    );
    mounted.push(wrapper);
    await wrapper.find('input').trigger('focus');
    expect(readonlyAtFocus).toBe(false);
    expect(wrapper.find('input').attributes('readonly')).toBeUndefined();
  });

  it('a read-only text field stays read-only on focus', async () => {
    const wrapper = field({ readonly: true });
    await wrapper.find('input').trigger('focus');
    expect(wrapper.find('input').attributes('readonly')).toBeDefined();
  });

  it.each([
    ['', ''],
    ['12', 12],
    ['1.5', 1.5],
  ])('a number field set to %j emits %j', async (text, value) => {
    const wrapper = field({ type: 'number', modelValue: 3 });
    await wrapper.find('input').setValue(text);
    expect(emitted(wrapper)).toEqual([value]);
  });

  it('a textarea has 4 rows by default and emits strings', async () => {
    const wrapper = field({ type: 'textarea' });
    expect(wrapper.find('textarea').attributes('rows')).toBe('4');
    await wrapper.find('textarea').setValue('line');
    expect(emitted(wrapper)).toEqual(['line']);
  });

  it('shows the required star, the error and the hint (helperText wins over help), and passes classes to the wrapper', () => {
    const wrapper = mount(FormField, {
      props: { label: 'Name', id: 'name', required: true, error: 'Needed', helperText: 'Shown', help: 'Hidden' },
      attrs: { class: 'extra-class' },
    });
    mounted.push(wrapper);
    expect(wrapper.classes()).toContain('extra-class');
    expect(wrapper.find('label').text()).toBe('Name*');
    expect(wrapper.find('label').attributes('for')).toBe('name');
    expect(wrapper.find('input').attributes('name')).toBe('name');
    expect(wrapper.findAll('p').map((p) => p.classes('field-error') ? 'error' : 'hint')).toEqual(['error', 'hint']);
    expect(wrapper.find('.field-hint').text()).toBe('Shown');
    expect(field({ label: 'Hidden label', showLabel: false }).find('label').exists()).toBe(false);
  });
});

describe('toggle, checkbox and radio', () => {
  it.each([
    [undefined, true],
    [false, true],
    [true, false],
  ])('a toggle at %j emits %j on click', async (modelValue, next) => {
    const wrapper = field({ type: 'toggle', modelValue });
    await wrapper.find('button').trigger('click');
    expect(emitted(wrapper)).toEqual([next]);
  });

  it('a disabled toggle emits nothing', async () => {
    const wrapper = field({ type: 'toggle', disabled: true });
    await wrapper.find('button').trigger('click');
    expect(emitted(wrapper)).toEqual([]);
  });

  it('a checkbox emits the checked state and puts its hint before its error', async () => {
    const wrapper = field({ type: 'checkbox', modelValue: false, error: 'E', help: 'H', label: 'Agree' });
    await wrapper.find('input').setValue(true);
    expect(emitted(wrapper)).toEqual([true]);
    expect(wrapper.findAll('p').map((p) => p.text())).toEqual(['H', 'E']);
  });

  it('a radio shows its dot when modelValue equals its value and emits its value', async () => {
    expect(field({ type: 'radio', name: 'g', value: 'a', modelValue: 'a' }).find('.radio-dot').exists()).toBe(true);
    const wrapper = field({ type: 'radio', name: 'g', value: 'b', modelValue: 'a' });
    expect(wrapper.find('.radio-dot').exists()).toBe(false);
    await wrapper.find('input').trigger('change');
    expect(emitted(wrapper)).toEqual(['b']);
  });
});

const OPTIONS = [
  { value: 'work', label: 'Work', description: 'Office mail' },
  { value: 'home', label: 'Home' },
  { value: 'groups', label: 'Groups', isHeader: true },
  { value: { a: 1 }, label: 'Object' },
  { value: 'off', label: 'Off', disabled: true },
];

describe('select', () => {
  it.each([
    ['no matching option', { options: OPTIONS, modelValue: 'none', placeholder: 'Pick one' }, '', 'Pick one'],
    ['no placeholder', { options: OPTIONS, modelValue: null }, '', 'Select an option'],
    ['an object value held in another object', { options: OPTIONS, modelValue: { a: 1 } }, 'Object', 'Select an option'],
    ['plain string options', { options: ['x', 'y'], modelValue: 'y' }, 'y', 'Select an option'],
    ['no options', { modelValue: 'raw' }, 'raw', 'Select an option'],
  ])('with %s shows %j and the hint %j', (_name, props, shown, hint) => {
    const input = field({ type: 'select', ...props }).find('input').element as HTMLInputElement;
    expect(input.value).toBe(shown);
    expect(input.placeholder).toBe(hint);
  });

  it.each([
    [{}, 'bg-gray-50', ['bg-white']],
    [{ bgColor: 'white' }, 'bg-white', ['bg-gray-50']],
    [{ bgColor: 'white', error: 'Pick one' }, 'bg-red-50', ['bg-white', 'bg-gray-50']],
  ])('a select box with %j is drawn with %s only', (props, fill, absent) => {
    const classes = field({ type: 'select', options: OPTIONS, ...props }).find('input').classes();
    expect(classes).toContain(fill);
    for (const other of absent) expect(classes).not.toContain(other);
    expect(classes.filter((name) => name.startsWith('rounded'))).toEqual(['rounded-lg']);
  });

  it('the select placeholder follows the catalogue language when the field is created', () => {
    setLocale('de');
    expect(field({ type: 'select', options: OPTIONS }).find('input').attributes('placeholder')).toBe('Option auswählen');
  });

  it('opens and closes on clicks, picks with update then change, and skips headings and disabled rows', async () => {
    const wrapper = field({ type: 'select', options: OPTIONS, modelValue: 'home', showDescription: true });
    await wrapper.find('input').trigger('click');
    expect(wrapper.find('.select-list').exists()).toBe(true);
    expect(wrapper.find('[aria-selected="true"]').text()).toBe('Home');
    expect(wrapper.find('.select-description').text()).toBe('Office mail');
    await wrapper.find('.select-header').trigger('click');
    await wrapper.findAll('.select-option').find((row) => row.text() === 'Off')!.trigger('click');
    expect(wrapper.emitted('update:modelValue')).toBeUndefined();
    await wrapper.findAll('.select-option')[0].trigger('click');
    expect(emitted(wrapper)).toEqual(['work']);
    expect(emitted(wrapper, 'change')).toEqual(['work']);
    expect(wrapper.find('.select-list').exists()).toBe(false);
    await wrapper.find('input').trigger('click');
    await wrapper.find('input').trigger('click');
    expect(wrapper.find('.select-list').exists()).toBe(false);
  });

  it.each([['disabled'], ['readonly']])('a %s select does not open', async (flag) => {
    const wrapper = field({ type: 'select', options: OPTIONS, [flag]: true });
    await wrapper.find('input').trigger('click');
    expect(wrapper.find('.select-list').exists()).toBe(false);
  });

  it('keeps one select open on the page and listens to the document only while open', async () => {
    const add = vi.spyOn(document, 'addEventListener');
    const remove = vi.spyOn(document, 'removeEventListener');
    const first = field({ type: 'select', options: OPTIONS });
    const second = field({ type: 'select', options: OPTIONS });
    expect(add.mock.calls.filter(([type]) => type === 'click')).toHaveLength(0);
    await first.find('input').trigger('click');
    expect(add.mock.calls.filter(([type]) => type === 'click')).toHaveLength(1);
    const firstId = first.find('[data-dropdown-id]').attributes('data-dropdown-id')!;
    expect(firstId).toMatch(/^dropdown-[0-9a-z]{9}$/);
    expect(useDropdownRegistry().isDropdownOpen(firstId)).toBe(true);
    second.find('input').element.click();
    await nextTick();
    expect(first.find('.select-list').exists()).toBe(false);
    expect(second.find('.select-list').exists()).toBe(true);
    document.body.click();
    await nextTick();
    expect(second.find('.select-list').exists()).toBe(false);
    expect(remove.mock.calls.filter(([type]) => type === 'click')).toHaveLength(2);
    expect(useDropdownRegistry().openId.value).toBeNull();
  });

  it('a searchable select filters by label or description, headings included, and says when nothing matches', async () => {
    const wrapper = field({ type: 'select', options: OPTIONS, searchable: true, modelValue: 'home' });
    const search = wrapper.find('input');
    expect(search.attributes('placeholder')).toBe('Home');
    await search.trigger('focus');
    expect(search.attributes('placeholder')).toBe('Type to search...');
    await search.setValue('OFFICE');
    expect(wrapper.findAll('.select-option').map((row) => row.find('span').text())).toEqual(['Work']);
    await search.setValue('grou');
    expect(wrapper.findAll('.select-header').map((row) => row.text())).toEqual(['Groups']);
    await search.trigger('click');
    expect(wrapper.find('.select-list').exists()).toBe(true);
    await search.setValue('zzz');
    expect(wrapper.find('.select-empty').text()).toBe('No results found');
    await wrapper.find('[data-open]').trigger('click');
    await search.setValue('home');
    await wrapper.find('.select-option').trigger('click');
    expect(emitted(wrapper)).toEqual(['home']);
    expect((search.element as HTMLInputElement).value).toBe('');
  });

  it('empties the search text each time it opens', async () => {
    const wrapper = field({ type: 'select', options: OPTIONS, searchable: true });
    const search = wrapper.find('input');
    await search.trigger('focus');
    await search.setValue('wo');
    document.body.click();
    await nextTick();
    await search.trigger('focus');
    expect((search.element as HTMLInputElement).value).toBe('');
    expect(wrapper.findAll('.select-option')).toHaveLength(4);
  });

  it('works with v-model in a parent', async () => {
    const Parent = defineComponent({
      components: { FormField },
      setup: () => ({ picked: ref<unknown>('work'), options: OPTIONS }),
      template: '<FormField v-model="picked" type="select" :options="options" /><span class="picked">{{ JSON.stringify(picked) }}</span>',
    });
    const wrapper = mount(Parent, { attachTo: document.body });
    mounted.push(wrapper);
    await wrapper.find('input').trigger('click');
    await wrapper.findAll('.select-option').find((row) => row.text() === 'Object')!.trigger('click');
    expect(wrapper.find('.picked').text()).toBe('{"a":1}');
    expect((wrapper.find('input').element as HTMLInputElement).value).toBe('Object');
  });
});
