import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { createDefaultSettings, type MailboxSettings } from '@/data/mailbox-settings';
import { i18n } from '@/i18n';
import { CHEATSHEET_ROWS, keyParts } from './cheatsheet';
import KeyboardView from './KeyboardView.vue';

function mountKeyboard(fields: Partial<MailboxSettings> = {}) {
  const settings: MailboxSettings = { ...createDefaultSettings(), mailboxId: 'mb-k', ...fields };
  return mount(KeyboardView, { props: { mailboxId: 'mb-k', settings, saving: false }, global: { plugins: [i18n] }, attachTo: document.body });
}

describe('the cheatsheet keys', () => {
  it.each([
    ['c', [{ cap: 'c' }]],
    ['/', [{ cap: '/' }]],
    ['#', [{ cap: '#' }]],
    ['j / k', [{ cap: 'j' }, { joiner: '/' }, { cap: 'k' }]],
    ['g i', [{ cap: 'g' }, { cap: 'i' }]],
  ])('draws %s', (keys, parts) => {
    expect(keyParts(keys)).toEqual(parts);
  });
});

describe('the keyboard section', () => {
  it('opens the cheatsheet with shortcuts off; a click inside keeps it, outside or on close shuts it', async () => {
    const view = mountKeyboard();
    expect(view.find('#keyboard-shortcuts-enabled').attributes('aria-checked')).toBe('false');
    expect(view.find('[data-testid="cheatsheet"]').exists()).toBe(false);

    await view.find('[data-testid="open-cheatsheet"]').trigger('click');
    const sheet = view.find('[data-testid="cheatsheet"]');
    expect(sheet.find('h3').text()).toBe('Keyboard cheatsheet');
    const rows = sheet.findAll('[data-shortcut]');
    expect(rows).toHaveLength(CHEATSHEET_ROWS.length);
    expect(rows[2].findAll('kbd').map((cap) => cap.text())).toEqual(['j', 'k']);
    expect(rows[2].text()).toBe('j/kNext / previous conversation');
    // Only keys the workspace acts on: z (undo), l (label) and b (snooze) have no action.
    expect(rows.at(-1)!.text()).toBe('gdGo to Drafts');
    expect(rows.map((row) => row.find('kbd').text())).not.toContain('z');

    await sheet.trigger('click');
    await sheet.find('li').trigger('click');
    expect(view.find('[data-testid="cheatsheet"]').exists()).toBe(true);
    await view.find('[data-testid="cheatsheet-backdrop"]').trigger('click');
    expect(view.find('[data-testid="cheatsheet"]').exists()).toBe(false);

    await view.find('[data-testid="open-cheatsheet"]').trigger('click');
    await view.find('[data-testid="cheatsheet-close"]').trigger('click');
    expect(view.find('[data-testid="cheatsheet"]').exists()).toBe(false);
    // Opening the card is not an edit.
    expect(view.find('[data-testid="settings-save"]').attributes('disabled')).toBeDefined();
    view.unmount();
  });

  it('saves both switches and nothing else, and Cancel turns them back', async () => {
    const view = mountKeyboard({ pageSize: 20 });
    await view.find('#keyboard-shortcuts-enabled').trigger('click');
    await view.find('#keyboard-custom-shortcuts').trigger('click');
    await view.find('[data-testid="settings-cancel"]').trigger('click');
    expect(view.find('#keyboard-shortcuts-enabled').attributes('aria-checked')).toBe('false');

    await view.find('#keyboard-shortcuts-enabled').trigger('click');
    await view.find('[data-testid="settings-save"]').trigger('click');
    const [[saved]] = view.emitted('save') as [[MailboxSettings]];
    expect(saved).toEqual({ keyboardShortcutsEnabled: true, customKeyboardShortcutsEnabled: false });
    view.unmount();
  });
});
