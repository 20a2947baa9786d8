import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { ApiError, mailApi } from '@/api';
import { useWebmailAccounts } from '@/data/accounts';
import { createDefaultSettings, type MailboxSettings } from '@/data/mailbox-settings';
import { i18n } from '@/i18n';
import { forms } from '@/ui/forms';
import { useToast } from '@/ui/toast';
import { formatBytes, initialsOf, quotaBarClass, quotaView } from './profile-model';
import ProfileView from './ProfileView.vue';

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

describe('the identity card and quota figures', () => {
  it.each([
    ['blue sky office', 'b@x.test', 'BS'],
    ['', 'xavier@x.test', 'X'],
    [undefined, undefined, '?'],
    ['  anna   berg ', '', 'AB'],
  ])('initials of %j / %j are %s', (name, email, initials) => {
    expect(initialsOf(name, email)).toBe(initials);
  });

  it.each([
    [undefined, '0 B', '0 B'],
    [-5, '0 B', '0 B'],
    [0, '0 B', '0 B'],
    [512, '512 B', '512 B'],
    [1.5 * KB, '2 KB', '2 KB'],
    [1.5 * MB, '2 MB', '2 MB'],
    [1.5 * GB, '1.5 GB', '1,5 GB'],
    [5 * GB, '5.0 GB', '5,0 GB'],
    [2 * GB * 1024, '2.0 TB', '2,0 TB'],
  ])('%s bytes show as %s, in German %s', (bytes, english, german) => {
    expect(formatBytes(bytes, 'en')).toBe(english);
    expect(formatBytes(bytes, 'de')).toBe(german);
  });

  it.each([
    [76.4, 76, 'bg-amber-500'],
    [91, 91, 'bg-red-500'],
    [120, 100, 'bg-red-500'],
    [90, 90, 'bg-amber-500'],
    [75, 75, 'bg-blue-500'],
    [undefined, 0, 'bg-blue-500'],
    [-3, 0, 'bg-blue-500'],
  ])('used %s draws %s in %s', (usedPercent, drawn, colour) => {
    const view = quotaView({ usedPercent: usedPercent as number, usedBytes: 0, limitBytes: 0 }, 'en');
    expect(view.usedPercent).toBe(drawn);
    expect(quotaBarClass(view.usedPercent)).toBe(colour);
  });
});

const toast = useToast();
const ACCOUNT = { email: 'anna@velmora.test', token: 't', name: 'Anna Berg', domain: 'velmora.test', mailboxId: 'mb-p', domainId: 'd' };

function record(fields: Partial<MailboxSettings> = {}): MailboxSettings {
  return { ...createDefaultSettings(), mailboxId: 'mb-p', ...fields };
}

function mountProfile(settings = record()) {
  return mount(ProfileView, {
    props: { mailboxId: 'mb-p', currentUser: { ...ACCOUNT }, settings, saving: false },
    global: { plugins: [i18n] },
  });
}

beforeEach(() => {
  localStorage.clear();
  useWebmailAccounts().addAccount({ ...ACCOUNT });
  vi.spyOn(mailApi, 'getQuota').mockResolvedValue({ usedBytes: 1.5 * GB, limitBytes: 10 * GB, usedPercent: 76.4, planName: 'Team' });
});
afterEach(() => {
  vi.restoreAllMocks();
  toast.clear();
});

describe('the profile section', () => {
  it('shows the account and its quota', async () => {
    const view = mountProfile();
    await flushPromises();
    expect(view.find('[data-testid="identity-card"]').text()).toContain('AB');
    expect(view.find('[data-testid="identity-card"]').text()).toContain('Mailbox on velmora.test');
    const quota = view.find('[data-testid="quota-card"]');
    expect(quota.text()).toContain('1.5 GB of 10.0 GB used');
    expect(quota.text()).toContain('Plan: Team');
    expect(quota.find('.quota-bar').attributes('style')).toContain('width: 76%');
    expect(quota.find('.quota-bar').classes()).toContain('bg-amber-500');
  });

  it('keeps dashes and no plan when the quota does not load', async () => {
    vi.mocked(mailApi.getQuota).mockRejectedValue(new ApiError('down', 503));
    const view = mountProfile();
    await flushPromises();
    expect(view.find('[data-testid="quota-card"]').text()).toContain('— of — used');
    expect(view.find('[data-testid="quota-card"]').text()).not.toContain('Plan');
  });

  it('saves a changed display name at the mailbox, renames the account and saves the language alone', async () => {
    const update = vi.spyOn(mailApi, 'updateMailbox').mockResolvedValue({});
    const view = mountProfile();
    const save = view.find('[data-testid="settings-save"]');
    expect(save.attributes('disabled')).toBeDefined();
    await view.find('#settings-display-name').setValue('Anna B.');
    expect(save.attributes('disabled')).toBeUndefined();
    expect(view.find('[data-testid="unsaved-note"]').text()).toBe('Unsaved changes');
    await save.trigger('click');
    await flushPromises();
    expect(update).toHaveBeenCalledWith('mb-p', { displayName: 'Anna B.' });
    expect(view.emitted('save')).toEqual([[{ language: 'en' }]]);
    expect(useWebmailAccounts().activeAccount.value?.name).toBe('Anna B.');
    expect(JSON.parse(localStorage.getItem('webmail_user') ?? '{}').name).toBe('Anna B.');
  });

  it('shows a refused name, stores nothing, and cannot send it twice while the call runs', async () => {
    let refuse: (failure: Error) => void = () => {};
    const update = vi.spyOn(mailApi, 'updateMailbox').mockImplementationOnce(() => new Promise((_, reject) => (refuse = reject)));
    const view = mountProfile();
    const save = view.find('[data-testid="settings-save"]');
    await view.find('#settings-display-name').setValue('x'.repeat(130));
    await save.trigger('click');
    expect(save.attributes('disabled')).toBeDefined();
    expect(save.text()).toBe('Saving…');
    await save.trigger('click');
    expect(update).toHaveBeenCalledTimes(1);

    refuse(new ApiError('Display name is too long', 400));
    await flushPromises();
    expect(toast.toasts.value.map((entry) => [entry.type, entry.title, entry.message])).toEqual([
      ['error', 'Display name not saved', 'Display name is too long'],
    ]);
    expect(view.emitted('save')).toBeUndefined();
    expect(useWebmailAccounts().activeAccount.value?.name).toBe('Anna Berg');
    // Still as edited, so the user can shorten the name and try again.
    expect(view.find('[data-testid="unsaved-note"]').exists()).toBe(true);
    expect(save.attributes('disabled')).toBeUndefined();
  });

  it('sends no name call when the name is unchanged', async () => {
    const update = vi.spyOn(mailApi, 'updateMailbox');
    const clean = mountProfile(record({ language: 'en' }));
    const language = clean.findAllComponents(forms).find((field) => field.props('id') === 'settings-language');
    language?.vm.$emit('update:modelValue', 'de');
    await flushPromises();
    await clean.find('[data-testid="settings-save"]').trigger('click');
    await flushPromises();
    expect(update).not.toHaveBeenCalled();
    expect(clean.emitted('save')).toEqual([[{ language: 'de' }]]);
  });

  it('cancels the name and the record edits, and takes a new record without losing a typed name', async () => {
    const view = mountProfile();
    const name = view.find('#settings-display-name');
    await name.setValue('Typed');
    await view.find('[data-testid="settings-cancel"]').trigger('click');
    expect((name.element as HTMLInputElement).value).toBe('Anna Berg');
    expect(view.find('[data-testid="settings-save"]').attributes('disabled')).toBeDefined();

    await name.setValue('Typed again');
    await view.setProps({ settings: record({ density: 'compact' }) });
    // The store's new record does not swallow the unsaved name.
    expect(view.find('[data-testid="settings-save"]').attributes('disabled')).toBeUndefined();
  });
});
