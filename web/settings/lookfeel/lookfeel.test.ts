import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { applyDesktopLayout } from '@/app/layout';
import { useTheme } from '@/app/theme';
import { createDefaultSettings, type MailboxSettings } from '@/data/mailbox-settings';
import { useMessageRendering } from '@/mail/reader/rendering/useMessageRendering';
import { i18n } from '@/i18n';
import { forms } from '@/ui/forms';
import LookFeelView from './LookFeelView.vue';
import { moveStar, starsInUse, starsNotInUse } from './star-picker';
import StarPicker from './StarPicker.vue';

describe('the star pack', () => {
  it.each([
    ['blue in, then red in', ['yellow-star'], [['blue-star', 'in'], ['red-star', 'in']], ['yellow-star', 'red-star', 'blue-star']],
    ['everything out', ['yellow-star', 'green-check'], [['green-check', 'out'], ['yellow-star', 'out']], []],
    ['unknown ids survive moves, behind the known ones', ['gold-star', 'yellow-star', 'gold-star'], [['red-bang', 'in'], ['yellow-star', 'out']], ['red-bang', 'gold-star']],
    ['moving in twice changes nothing', ['yellow-star'], [['yellow-star', 'in']], ['yellow-star']],
  ] as const)('%s', (_name, start, moves, result) => {
    let value: string[] = [...start];
    for (const [id, target] of moves) value = moveStar(value, id, target);
    expect(value).toEqual(result);
  });

  it('lists in-use stars in stored order and the rest in table order', () => {
    expect(starsInUse(['blue-star', 'nope', 'yellow-star']).map((star) => star.id)).toEqual(['blue-star', 'yellow-star']);
    expect(starsNotInUse(['yellow-star']).map((star) => star.id)[0]).toBe('orange-star');
  });

  it('moves by click and by drag, and ignores a drop on the star’s own row', async () => {
    const picker = mount(StarPicker, { props: { modelValue: ['yellow-star'] }, global: { plugins: [i18n] } });
    await picker.find('[data-star-row="out"] [data-star="green-check"]').trigger('click');
    await picker.find('[data-star-row="in"] [data-star="yellow-star"]').trigger('click');
    await picker.find('[data-star-row="out"] [data-star="red-star"]').trigger('dragstart');
    await picker.find('[data-star-row="in"] [data-star="yellow-star"]').trigger('drop');
    await picker.find('[data-star-row="in"] [data-star="yellow-star"]').trigger('dragstart');
    await picker.find('[data-star-row="out"]').trigger('drop');
    await picker.find('[data-star-row="in"] [data-star="yellow-star"]').trigger('dragstart');
    await picker.find('[data-star-row="in"] [data-star="yellow-star"]').trigger('drop');
    expect(picker.emitted('update:modelValue')).toEqual([
      [['yellow-star', 'green-check']],
      [[]],
      [['yellow-star', 'red-star']],
      [[]],
    ]);
  });

  it('says so when no star is in use', () => {
    const picker = mount(StarPicker, { props: { modelValue: [] }, global: { plugins: [i18n] } });
    expect(picker.find('[data-testid="no-stars"]').text()).toBe('No stars in use');
  });
});

function record(fields: Partial<MailboxSettings> = {}, without: string[] = []): MailboxSettings {
  const settings: MailboxSettings = { ...createDefaultSettings(), mailboxId: 'mb-l', ...fields };
  for (const key of without) delete settings[key];
  return settings;
}

function mountLook(settings: MailboxSettings) {
  return mount(LookFeelView, { props: { mailboxId: 'mb-l', settings, saving: false }, global: { plugins: [i18n] } });
}

function field(view: ReturnType<typeof mountLook>, id: string) {
  return view.findAllComponents(forms).find((entry) => entry.props('id') === id)!;
}

beforeEach(() => {
  localStorage.clear();
  useTheme().setPreference('light');
  delete (window as { ShellBridge?: unknown }).ShellBridge;
});
afterEach(() => {
  delete (window as { ShellBridge?: unknown }).ShellBridge;
  applyDesktopLayout();
});

describe('the look-and-feel section', () => {
  it('shows defaults for absent swipe fields and writes nothing for them when saved untouched', async () => {
    const view = mountLook(record({}, ['swipeLeft', 'swipeRight', 'starsInUse', 'defaultTextStyle']));
    expect(field(view, 'look-swipe-left').props('modelValue')).toBe('delete');
    expect(field(view, 'look-swipe-right').props('modelValue')).toBe('unread');
    expect(view.findAll('[data-star-row="in"] [data-star]').map((star) => star.attributes('data-star'))).toEqual(['yellow-star']);
    await view.find('#look-density-compact').setValue(true);
    await view.find('[data-testid="settings-save"]').trigger('click');
    const [[saved]] = view.emitted('save') as [[MailboxSettings]];
    expect(saved.density).toBe('compact');
    expect('swipeLeft' in saved).toBe(false);
    expect('swipeRight' in saved).toBe(false);
    // The two structured fields are filled in for the controls and go with the copy.
    expect(saved.starsInUse).toEqual(['yellow-star']);
    expect(saved.defaultTextStyle).toEqual({ font: 'sans-serif', size: 'normal', color: '#000000' });
  });

  it('is dirty only for its own fields, and Cancel brings the record back', async () => {
    const view = mountLook(record());
    const save = () => view.find('[data-testid="settings-save"]');
    field(view, 'look-swipe-left').vm.$emit('update:modelValue', 'archive');
    await view.vm.$nextTick();
    expect(save().attributes('disabled')).toBeUndefined();
    await view.find('[data-testid="settings-cancel"]').trigger('click');
    expect(field(view, 'look-swipe-left').props('modelValue')).toBe('delete');
    expect(save().attributes('disabled')).toBeDefined();
    // A new record from the store is taken as the clean state.
    await view.setProps({ settings: record({ readingPane: 'below', pageSize: 25 }) });
    expect(view.find<HTMLInputElement>('#look-split-below').element.checked).toBe(true);
    expect(save().attributes('disabled')).toBeDefined();
  });

  it('applies theme and rendering at once, and Cancel leaves them', async () => {
    const view = mountLook(record());
    await view.find('#look-theme-dark').setValue(true);
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(localStorage.getItem('velmora.theme')).toBe('dark');
    await view.find('#look-rendering-frame').setValue(true);
    expect(useMessageRendering().rendering.value).toBe('frame');
    await view.find('[data-testid="settings-cancel"]').trigger('click');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(view.find('[data-testid="settings-save"]').attributes('disabled')).toBeDefined();
    useMessageRendering().setRendering('inline');
  });

  it('previews font and colour but not size', async () => {
    const view = mountLook(record());
    field(view, 'look-font').vm.$emit('update:modelValue', 'monospace');
    field(view, 'look-size').vm.$emit('update:modelValue', 'huge');
    await view.find('#look-color').setValue('#ff0000');
    const style = view.find('[data-testid="text-style-preview"]').attributes('style') ?? '';
    expect(style).toContain('font-family: monospace');
    expect(style).toMatch(/color: (#ff0000|rgb\(255, 0, 0\))/);
    expect(style).not.toContain('font-size');
  });

  it.each([
    ['in a browser', false, ['standard', 'classic', 'modern']],
    ['in the desktop shell', true, ['native']],
  ])('offers the layouts available %s', async (_name, desktop, cards) => {
    if (desktop) (window as { ShellBridge?: unknown }).ShellBridge = {};
    applyDesktopLayout();
    const view = mountLook(record());
    expect(view.findAll('[data-layout-card]').map((card) => card.attributes('data-layout-card'))).toEqual(cards);
    if (desktop) expect(view.find('[data-layout-card="native"]').classes()).toContain('border-blue-500');
    else {
      await view.find('[data-layout-card="modern"]').trigger('click');
      expect(localStorage.getItem('velmora.desktopLayout')).toBe('modern');
      expect(document.documentElement.getAttribute('data-layout')).toBe('modern');
      expect(view.find('[data-layout-card="modern"]').classes()).toContain('border-blue-500');
    }
  });
});
