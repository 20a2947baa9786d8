// @vitest-environment jsdom
// DOMPurify needs a standards DOM; happy-dom lets markup through unsanitised.
import { ApiError } from '@/api';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { useMailboxSettings } from '@/data/mailbox-settings';
import { i18n } from '@/i18n';
import { useToast } from '@/ui/toast';
import SendAsSelector from './SendAsSelector.vue';
import SignatureSelector from './SignatureSelector.vue';
import TemplatePicker from './TemplatePicker.vue';
import { senderButtonText, senderEntries } from './sender-entries';
import { templateFromMessage, templateSubjectLine, templateTitle } from './template-list';

const api = vi.hoisted(() => ({
  getIdentities: vi.fn(),
  getUserSettings: vi.fn(),
  updateUserSettings: vi.fn(),
  getTemplates: vi.fn(),
}));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));
const navigation = vi.hoisted(() => ({ loadPage: vi.fn() }));
vi.mock('./page-load', async (importOriginal) => ({ ...(await importOriginal<object>()), loadPage: navigation.loadPage }));

let wrapper: VueWrapper | undefined;
let mailboxCounter = 0;
// Identity and settings stores live for the page: each test takes a mailbox of its own.
const freshMailbox = () => `mb-picker-${(mailboxCounter += 1)}`;

function mountPicker<T>(component: T, props: Record<string, unknown>) {
  wrapper = mount(component as never, { props, attachTo: document.body, global: { plugins: [i18n] } } as never) as VueWrapper;
  return wrapper;
}

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.clearAllMocks();
});

const dana = { id: 'id1', email: 'dana@velmora.test', name: 'Dana Weber', isPrimary: true };
const support = { id: 'id2', email: 'support@velmora.test', name: 'Support', isPrimary: false };

describe('sender entries', () => {
  it.each([
    ['identities as they are', [dana, support], 'x@y.example', '', [dana, support], 'dana@velmora.test'],
    ['the chosen identity', [dana, support], '', 'id2', [dana, support], 'Support <support@velmora.test>'],
    ['the account address as the one primary entry', [], 'me@velmora.test', '', [{ id: 'fallback', email: 'me@velmora.test', isPrimary: true }], 'me@velmora.test'],
    ['nothing at all', [], '', '', [], 'Select sender'],
    ['an unknown id falls back to the first address', [dana], '', 'gone', [dana], 'dana@velmora.test'],
  ])('%s', (_, identities, fallback, value, entries, text) => {
    expect(senderEntries(identities, fallback)).toEqual(entries);
    expect(senderButtonText(senderEntries(identities, fallback), value, fallback)).toBe(text);
  });
});

describe('sender picker', () => {
  it('lists the identities with the chosen one checked and emits the picked id', async () => {
    api.getIdentities.mockResolvedValue({ identities: [dana, support] });
    const w = mountPicker(SendAsSelector, { modelValue: 'id1', mailboxId: freshMailbox(), fallbackAddress: 'dana@velmora.test' });
    await flushPromises();
    expect(w.find('.send-as-button').text()).toBe('Dana Weber <dana@velmora.test>');
    await w.find('.send-as-button').trigger('click');
    expect(w.find('.send-as-list').text()).toContain('From');
    expect(w.findAll('.send-as-entry').map((entry) => entry.attributes('aria-selected'))).toEqual(['true', 'false']);
    expect(w.findAll('.send-as-primary')).toHaveLength(1);
    await w.findAll('.send-as-entry')[1].trigger('click');
    expect(w.emitted('update:modelValue')).toEqual([['id2']]);
    expect(w.find('.send-as-list').exists()).toBe(false);
  });

  it('says the identities did not load, rather than offering the account address as all there is, and loads them on Try again', async () => {
    api.getIdentities.mockRejectedValueOnce(new ApiError('Identity store offline', 503)).mockResolvedValue({ identities: [dana, support] });
    const mailboxId = freshMailbox();
    const w = mountPicker(SendAsSelector, { modelValue: 'id2', mailboxId, fallbackAddress: 'dana@velmora.test' });
    await flushPromises();
    // The kept choice is not shown as the account address it is not.
    expect(w.find('.send-as-button').text()).toBe("Senders didn't load");
    expect(w.find('.send-as-button').attributes('title')).toBe('Identity store offline');
    await w.find('.send-as-button').trigger('click');
    expect(w.find('.send-as-failed').text()).toContain('Identity store offline');
    await w.find('.send-as-retry').trigger('click');
    await flushPromises();
    expect(w.find('.send-as-failed').exists()).toBe(false);
    expect(w.find('.send-as-button').text()).toBe('Support <support@velmora.test>');
    expect(w.findAll('.send-as-entry').map((entry) => entry.attributes('data-identity-id'))).toEqual(['id1', 'id2']);
  });

  it('shows no sender as chosen while the senders load', async () => {
    let answer: (value: { identities: unknown[] }) => void = () => {};
    api.getIdentities.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const w = mountPicker(SendAsSelector, { modelValue: '', mailboxId: freshMailbox(), fallbackAddress: 'dana@velmora.test' });
    await flushPromises();
    expect(w.find('.send-as-button').text()).toBe('Loading senders…');
    answer({ identities: [support, dana] });
    await flushPromises();
    expect(w.find('.send-as-button').text()).toBe('dana@velmora.test');
  });

  it('keeps the account address as chosen when the user picks it while the senders did not load', async () => {
    api.getIdentities.mockRejectedValue(new ApiError('Identity store offline', 503));
    const w = mountPicker(SendAsSelector, { modelValue: '', mailboxId: freshMailbox(), fallbackAddress: 'dana@velmora.test' });
    await flushPromises();
    await w.find('.send-as-button').trigger('click');
    expect(w.find('.send-as-entry').attributes('aria-selected')).toBe('false');
    await w.find('.send-as-entry').trigger('click');
    expect(w.emitted('update:modelValue')).toEqual([['fallback']]);
    await w.setProps({ modelValue: 'fallback' });
    expect(w.find('.send-as-button').text()).toBe('dana@velmora.test');
  });

  it('offers exactly one primary entry for a mailbox without identities, emitting empty for it', async () => {
    api.getIdentities.mockResolvedValue({ identities: [] });
    const w = mountPicker(SendAsSelector, { modelValue: '', mailboxId: freshMailbox(), fallbackAddress: 'me@velmora.test' });
    await flushPromises();
    await w.find('.send-as-button').trigger('click');
    expect(w.findAll('.send-as-entry')).toHaveLength(1);
    expect(w.find('.send-as-entry').text()).toContain('Primary');
    expect(w.find('.send-as-entry').attributes('aria-selected')).toBe('true');
    await w.find('.send-as-entry').trigger('click');
    expect(w.emitted('update:modelValue')).toEqual([['']]);
  });

  it('says so when there is nothing to pick, and loads again for another mailbox', async () => {
    api.getIdentities.mockResolvedValue({ identities: [] });
    const w = mountPicker(SendAsSelector, { mailboxId: freshMailbox() });
    await flushPromises();
    await w.find('.send-as-button').trigger('click');
    expect(w.find('.send-as-empty').text()).toBe('No identities configured.');
    api.getIdentities.mockResolvedValue({ identities: [support] });
    const other = freshMailbox();
    await w.setProps({ mailboxId: other });
    await flushPromises();
    expect(api.getIdentities).toHaveBeenLastCalledWith(other);
    expect(w.findAll('.send-as-entry')).toHaveLength(1);
  });

  it('closes on a click outside and stays open on a click inside', async () => {
    api.getIdentities.mockResolvedValue({ identities: [dana] });
    const w = mountPicker(SendAsSelector, { mailboxId: freshMailbox() });
    await flushPromises();
    await w.find('.send-as-button').trigger('click');
    await w.find('.send-as-list').trigger('click');
    expect(w.find('.send-as-list').exists()).toBe(true);
    document.body.click();
    await flushPromises();
    expect(w.find('.send-as-list').exists()).toBe(false);
  });

  it('shows a hostile identity name as text', async () => {
    api.getIdentities.mockResolvedValue({ identities: [{ id: 'h', email: 'h@x.example', name: '<img src=x onerror=alert(1)>', isPrimary: true }] });
    const w = mountPicker(SendAsSelector, { modelValue: 'h', mailboxId: freshMailbox() });
    await flushPromises();
    await w.find('.send-as-button').trigger('click');
    expect(w.find('img').exists()).toBe(false);
    expect(w.find('.send-as-button').text()).toBe('<img src=x onerror=alert(1)> <h@x.example>');
  });
});

describe('signature picker', () => {
  const signatures = [
    { id: 's1', name: 'Work', html: '<p>Regards</p>' },
    { id: 's2', name: 'Short', html: '<p>D.</p>' },
  ];

  it('is disabled while the settings have no signatures', async () => {
    api.getUserSettings.mockResolvedValue({ settings: { signatures: [] } });
    const w = mountPicker(SignatureSelector, { mailboxId: freshMailbox() });
    await flushPromises();
    const button = w.find('.signature-selector-button');
    expect(button.attributes('disabled')).toBeDefined();
    expect(button.attributes('title')).toBe('No signatures — add one in webmail settings');
  });

  it('says the signatures did not load, rather than that there are none, and loads them on Try again', async () => {
    api.getUserSettings.mockRejectedValueOnce(new ApiError('Settings store offline', 503)).mockResolvedValue({ settings: { signatures } });
    const w = mountPicker(SignatureSelector, { mailboxId: freshMailbox() });
    await flushPromises();
    const button = w.find('.signature-selector-button');
    expect(button.attributes('disabled')).toBeUndefined();
    expect(button.attributes('title')).toBe("Couldn't load this from the mail service");
    await button.trigger('click');
    expect(w.find('.signature-selector-failed').text()).toContain('Settings store offline');
    await w.find('.signature-selector-retry').trigger('click');
    await flushPromises();
    expect(w.find('.signature-selector-failed').exists()).toBe(false);
    expect(w.findAll('.signature-option').map((option) => option.text())).toEqual(['✓No signature', 'Work', 'Short']);
  });

  it('lists "No signature" and each signature, marking the current one, and emits the pick', async () => {
    api.getUserSettings.mockResolvedValue({ settings: { signatures } });
    const w = mountPicker(SignatureSelector, { mailboxId: freshMailbox() });
    await flushPromises();
    expect(api.getUserSettings).toHaveBeenCalledTimes(1);
    expect(w.find('.signature-selector-button').attributes('title')).toBe('Insert signature');
    await w.find('.signature-selector-button').trigger('click');
    const options = () => w.findAll('.signature-option');
    expect(options().map((option) => option.text())).toEqual(['✓No signature', 'Work', 'Short']);
    await options()[2].trigger('click');
    expect(w.emitted('select')).toEqual([['s2']]);
    expect(w.find('.signature-selector-list').exists()).toBe(false);
    await w.setProps({ modelValue: 's1' });
    await w.find('.signature-selector-button').trigger('click');
    expect(options().map((option) => option.attributes('aria-selected'))).toEqual(['false', 'true', 'false']);
    await options()[0].trigger('click');
    expect(w.emitted('select')?.[1]).toEqual(['']);
  });

  it('opens the signatures settings with a full page load', async () => {
    api.getUserSettings.mockResolvedValue({ settings: { signatures } });
    const w = mountPicker(SignatureSelector, { mailboxId: freshMailbox() });
    await flushPromises();
    await w.find('.signature-selector-button').trigger('click');
    await w.find('.signature-manage').trigger('click');
    expect(navigation.loadPage).toHaveBeenCalledWith('/webmail?tool=settings&settingsSection=signatures');
    expect(w.find('.signature-selector-list').exists()).toBe(false);
  });
});

describe('template rows', () => {
  it.each([
    [{ name: 'N', subject: 'S' }, 'N', 'S'],
    [{ name: '', subject: 'S' }, 'S', 'S'],
    [{ name: '', subject: '' }, 'Untitled', '(no subject)'],
  ])('%j', (template, title, subject) => {
    expect(templateTitle(template)).toBe(title);
    expect(templateSubjectLine(template)).toBe(subject);
  });

  it.each([
    ['  Plan  ', '<p>x</p>', { id: 'tpl-5', name: 'Plan', subject: 'Plan', html: '<p>x</p>' }],
    ['  ', '<p>x</p>', { id: 'tpl-5', name: 'Untitled template', subject: '', html: '<p>x</p>' }],
    [' ', '', null],
  ])('a template of %j and %j', (subject, html, template) => {
    expect(templateFromMessage(subject, html, 5)).toEqual(template);
  });
});

describe('template picker', () => {
  const serviceList = [{ id: 't1', name: 'Meeting follow-up', subject: 'Follow-up', html: '<p>Next steps</p>' }];
  const kept = [{ id: 'tpl-1', name: 'Kept', subject: '', html: '<p>Kept body</p>' }];

  async function open(w: VueWrapper) {
    await w.find('.template-picker-button').trigger('click');
    await flushPromises();
  }
  const titles = (w: VueWrapper) => w.findAll('.template-option-title').map((row) => row.text());

  it('shows the service list, shows "Loading..." meanwhile, and applies a row', async () => {
    let answer!: (value: unknown) => void;
    api.getTemplates.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const w = mountPicker(TemplatePicker, { mailboxId: freshMailbox() });
    await w.find('.template-picker-button').trigger('click');
    expect(w.find('.template-picker-loading').text()).toBe('Loading...');
    answer({ templates: serviceList });
    await flushPromises();
    expect(titles(w)).toEqual(['Meeting follow-up']);
    await w.find('.template-option').trigger('click');
    expect(w.emitted('apply')).toEqual([[{ subject: 'Follow-up', html: '<p>Next steps</p>' }]]);
    expect(w.find('.template-picker-list').exists()).toBe(false);
  });

  it.each([
    ['an empty service list', () => api.getTemplates.mockResolvedValue({ templates: [] }), null],
    ['a failed load', () => api.getTemplates.mockRejectedValue(new ApiError('Template store offline', 503)), 'Template store offline'],
  ])('falls back to the settings templates after %s', async (_, arrange, failed) => {
    arrange();
    const mailboxId = freshMailbox();
    useMailboxSettings(mailboxId).settings.value = { ...useMailboxSettings(mailboxId).settings.value, templates: kept };
    const w = mountPicker(TemplatePicker, { mailboxId });
    await open(w);
    expect(titles(w)).toEqual(['Kept']);
    // A failed load is said, so the kept list is not taken for all there is.
    const note = w.find('.template-picker-failed');
    expect(note.exists() ? note.text() : null).toBe(failed && `Couldn't load this from the mail service${failed}`);
    await w.find('.template-option').trigger('click');
    expect(w.emitted('apply')).toEqual([[{ subject: '', html: '<p>Kept body</p>' }]]);
  });

  it('hands over a template body sanitised, as it will be sent', async () => {
    api.getTemplates.mockResolvedValue({ templates: [{ id: 't2', name: 'Hostile', subject: '', html: '<p onclick="x()">Hi</p><img src="a.png" onerror="x()"><script>x()</script>' }] });
    const w = mountPicker(TemplatePicker, { mailboxId: freshMailbox() });
    await open(w);
    await w.find('.template-option').trigger('click');
    expect(w.emitted('apply')).toEqual([[{ subject: '', html: '<p>Hi</p><img src="a.png">' }]]);
  });

  it('says the load failed, not "No templates yet.", when the service list did not load and nothing is kept', async () => {
    api.getTemplates.mockRejectedValue(new ApiError('Template store offline', 503));
    const w = mountPicker(TemplatePicker, { mailboxId: freshMailbox() });
    await open(w);
    expect(w.find('.template-picker-empty').exists()).toBe(false);
    expect(w.find('.template-picker-failed').text()).toContain('Template store offline');
  });

  it('says "No templates yet." with nothing anywhere', async () => {
    api.getTemplates.mockResolvedValue({ templates: [] });
    const w = mountPicker(TemplatePicker, { mailboxId: freshMailbox() });
    await open(w);
    expect(w.find('.template-picker-empty').text()).toBe('No templates yet.');
  });

  it('saves the message into the settings templates, shows it at once, and shows the service list on the next opening', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    api.getTemplates.mockResolvedValue({ templates: serviceList });
    api.updateUserSettings.mockImplementation(async (_id: string, patch: object) => ({ settings: { ...patch } }));
    const mailboxId = freshMailbox();
    const w = mountPicker(TemplatePicker, { mailboxId, currentSubject: '  Launch plan ', currentHtml: '<p>Steps</p>' });
    await open(w);
    await w.find('.template-save').trigger('click');
    const saved = { id: 'tpl-1700000000000', name: 'Launch plan', subject: 'Launch plan', html: '<p>Steps</p>' };
    await vi.waitFor(() => expect(w.emitted('saved')).toEqual([[saved]]));
    expect(useMailboxSettings(mailboxId).templates.value).toEqual([saved]);
    await flushPromises();
    expect(api.updateUserSettings).toHaveBeenCalledWith(mailboxId, { templates: [saved] });
    await open(w);
    expect(titles(w)).toEqual(['Meeting follow-up']);
    // With the service's own list empty, the kept template shows.
    await open(w);
    api.getTemplates.mockResolvedValue({ templates: [] });
    await open(w);
    expect(titles(w)).toEqual(['Launch plan']);
    vi.restoreAllMocks();
  });

  it('says so when the service refuses the saved template, and the list goes back', async () => {
    api.getTemplates.mockResolvedValue({ templates: [] });
    api.updateUserSettings.mockRejectedValue(new Error('Settings are read-only'));
    const mailboxId = freshMailbox();
    const w = mountPicker(TemplatePicker, { mailboxId, currentSubject: 'Plan', currentHtml: '<p>x</p>' });
    await open(w);
    await w.find('.template-save').trigger('click');
    await flushPromises();
    expect(useMailboxSettings(mailboxId).templates.value).toEqual([]);
    expect(useToast().toasts.value.map((toast) => `${toast.title}: ${toast.message}`)).toContain('Template not saved: Settings are read-only');
  });

  it('saves nothing over the stored templates while the settings record does not load, and says why', async () => {
    api.getTemplates.mockResolvedValue({ templates: [] });
    api.getUserSettings.mockRejectedValue(new ApiError('Settings store offline', 503));
    const mailboxId = freshMailbox();
    // The device's copy, older than what the service holds.
    useMailboxSettings(mailboxId).settings.value = { ...useMailboxSettings(mailboxId).settings.value, templates: kept };
    const w = mountPicker(TemplatePicker, { mailboxId, currentSubject: 'Plan', currentHtml: '<p>x</p>' });
    await open(w);
    await w.find('.template-save').trigger('click');
    await flushPromises();
    expect(api.updateUserSettings).not.toHaveBeenCalled();
    expect(w.emitted('saved')).toBeUndefined();
    expect(useMailboxSettings(mailboxId).templates.value).toEqual(kept);
    expect(useToast().toasts.value.map((toast) => `${toast.title}: ${toast.message}`)).toContain('Template not saved: Settings store offline');
  });

  it('saving an empty message only closes', async () => {
    api.getTemplates.mockResolvedValue({ templates: [] });
    const mailboxId = freshMailbox();
    const w = mountPicker(TemplatePicker, { mailboxId, currentSubject: '   ', currentHtml: '' });
    await open(w);
    await w.find('.template-save').trigger('click');
    expect(w.emitted('saved')).toBeUndefined();
    expect(useMailboxSettings(mailboxId).templates.value).toEqual([]);
    expect(w.find('.template-picker-list').exists()).toBe(false);
  });

  it('ignores the answer for a mailbox it has left', async () => {
    const first = freshMailbox();
    const second = freshMailbox();
    let late!: (value: unknown) => void;
    api.getTemplates.mockImplementation((id: string) =>
      id === first ? new Promise((resolve) => (late = resolve)) : Promise.resolve({ templates: [{ id: 'b', name: 'Second', subject: '', html: '' }] }),
    );
    const w = mountPicker(TemplatePicker, { mailboxId: first });
    await open(w);
    await w.setProps({ mailboxId: second });
    await flushPromises();
    late({ templates: serviceList });
    await flushPromises();
    expect(titles(w)).toEqual(['Second']);
  });
});
