import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { createDefaultSettings, type MailboxSettings } from '@/data/mailbox-settings';
import { i18n } from '@/i18n';
import { COMPOSING_FIELDS } from './composing-options';
import ComposingView from './ComposingView.vue';

function record(fields: Partial<MailboxSettings> = {}, without: string[] = []): MailboxSettings {
  const settings: MailboxSettings = { ...createDefaultSettings(), mailboxId: 'mb-c', ...fields };
  for (const key of without) delete settings[key];
  return settings;
}

function mountComposing(settings: MailboxSettings) {
  return mount(ComposingView, { props: { mailboxId: 'mb-c', settings, saving: false }, global: { plugins: [i18n] } });
}

type View = ReturnType<typeof mountComposing>;
const checked = (view: View, id: string) => view.find<HTMLInputElement>(`#${id}`).element.checked;
const switched = (view: View, id: string) => view.find(`#${id}`).attributes('aria-checked') === 'true';
const saved = (view: View) => (view.emitted('save') as [[MailboxSettings]])[0][0];

describe('the composing section', () => {
  it('shows the documented values for absent fields', () => {
    const view = mountComposing(record({}, ['defaultReplyBehavior', 'undoSendSeconds', 'sendAndArchiveEnabled', 'replyAllGuard']));
    expect(checked(view, 'composing-reply-reply')).toBe(true);
    expect(checked(view, 'composing-undo-10')).toBe(true);
    expect(switched(view, 'composing-send-archive')).toBe(false);
    expect(switched(view, 'composing-reply-all-guard')).toBe(false);
    expect(view.findAll('[name="composing-undo"]').map((radio) => radio.attributes('value'))).toEqual(['5', '10', '20', '30']);
    expect(view.find('label[for="composing-undo-30"]').text()).toBe('30 seconds');
  });

  it.each([
    ['the undo window as a number', 'composing-undo-30', { undoSendSeconds: 30 }],
    ['reply to everyone', 'composing-reply-reply-all', { defaultReplyBehavior: 'reply-all' }],
  ])('saves %s and nothing outside the section', async (_name, id, expected) => {
    const view = mountComposing(record({ pageSize: 25 }, ['undoSendSeconds']));
    await view.find(`#${id}`).setValue(true);
    await view.find('[data-testid="settings-save"]').trigger('click');
    expect(saved(view)).toMatchObject(expected);
    // Fields of other sections stay as the service has them, whatever this device last saw.
    expect(Object.keys(saved(view)).every((field) => (COMPOSING_FIELDS as readonly string[]).includes(field))).toBe(true);
  });

  it('turns the reply-all guard and send-and-archive on', async () => {
    const view = mountComposing(record());
    await view.find('#composing-reply-all-guard').trigger('click');
    await view.find('#composing-send-archive').trigger('click');
    await view.find('[data-testid="settings-save"]').trigger('click');
    expect(saved(view)).toMatchObject({ replyAllGuard: true, sendAndArchiveEnabled: true });
  });

  it('is dirty for its own fields only, and Cancel brings the record back', async () => {
    const view = mountComposing(record());
    const save = () => view.find('[data-testid="settings-save"]');
    expect(save().attributes('disabled')).toBeDefined();
    await view.find('#composing-undo-5').setValue(true);
    expect(save().attributes('disabled')).toBeUndefined();
    // Back to the stored value: nothing differs any more.
    await view.find('#composing-undo-10').setValue(true);
    expect(save().attributes('disabled')).toBeDefined();
    await view.find('#composing-undo-20').setValue(true);
    await view.find('[data-testid="settings-cancel"]').trigger('click');
    expect(checked(view, 'composing-undo-10')).toBe(true);
    expect(save().attributes('disabled')).toBeDefined();
    // Another field of the record changing elsewhere is taken as the clean state.
    await view.setProps({ settings: record({ density: 'compact', undoSendSeconds: 20 }) });
    expect(checked(view, 'composing-undo-20')).toBe(true);
    expect(save().attributes('disabled')).toBeDefined();
  });

  it('marks the writing-help rows as coming soon', () => {
    const view = mountComposing(record());
    const rows = view.findAll('[data-group="writing-help"] li');
    expect(rows.map((row) => row.text())).toEqual([
      'Assist compose (predictive sentences)Coming soon',
      'Quick replies (one-tap suggested responses)Coming soon',
      'Writing help (grammar, spelling, tone)Coming soon',
    ]);
  });
});
