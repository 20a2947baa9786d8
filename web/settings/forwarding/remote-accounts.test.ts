import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CreateKey } from '@/api/create-key';
import { flushPromises, mount } from '@vue/test-utils';
import { ApiError, mailApi } from '@/api';
import { i18n, translatorFor } from '@/i18n';
import { forms } from '@/ui/forms';
import { useConfirmation } from '@/ui/confirmation';
import { useToast } from '@/ui/toast';
import { emptyRemoteForm, formFromAccount, parsePort, remoteAccountBody, remoteFormError, type RemoteAccount, type RemoteAccountForm } from './remote-accounts';
import RemoteAccountsManager from './RemoteAccountsManager.vue';

const MB = 'mb-r';

const ACCOUNT: RemoteAccount = {
  id: 'ra1',
  name: 'Old Gmail',
  email: 'old@gmail.example',
  host: 'pop.gmail.example',
  port: 995,
  protocol: 'pop3',
  security: 'ssl',
  username: 'old',
  leaveOnServer: true,
  applyLabelSlug: 'imported',
  skipInbox: true,
  enabled: true,
};

const filled = (fields: Partial<RemoteAccountForm> = {}): RemoteAccountForm => ({
  ...emptyRemoteForm(),
  name: 'Old',
  email: 'old@gmail.example',
  host: 'pop.gmail.example',
  username: 'old',
  password: 'pw',
  ...fields,
});

describe('the remote account form', () => {
  it.each([
    ['abc', 995],
    ['', 995],
    ['0', 995],
    ['110', 110],
    ['-5', -5],
    ['995.5', 995.5],
  ])('reads the port %j as %j', (text, port) => {
    expect(parsePort(text)).toBe(port);
  });

  it.each<[string, Partial<RemoteAccountForm>, boolean, string | null]>([
    ['everything given', {}, true, null],
    ['a blank name first of all', { name: '  ', email: '', host: '' }, true, 'Name is required'],
    ['no email', { email: ' ' }, true, 'Email is required'],
    ['no host', { host: '' }, true, 'Host is required'],
    ['a negative port', { port: -5 }, true, 'Port must be a positive number'],
    ['no port', { port: null }, false, 'Port must be a positive number'],
    ['no username', { username: ' ' }, true, 'Username is required'],
    ['no password when adding', { password: '' }, true, 'Password is required'],
    ['no password when editing', { password: '' }, false, null],
  ])('%s', (_name, fields, adding, error) => {
    expect(remoteFormError(filled(fields), adding, translatorFor('en'))).toBe(error);
  });

  it('sends trimmed texts and a password only when one was typed', () => {
    const body = remoteAccountBody(filled({ name: ' Old ', host: ' pop.x ', username: ' u ', applyLabelSlug: ' imported ', password: '' }));
    expect(body).toEqual({
      name: 'Old',
      email: 'old@gmail.example',
      host: 'pop.x',
      port: 995,
      protocol: 'pop3',
      security: 'ssl',
      username: 'u',
      leaveOnServer: true,
      applyLabelSlug: 'imported',
      skipInbox: false,
      enabled: true,
    });
    expect('password' in body).toBe(false);
    expect(remoteAccountBody(filled({ password: ' secret ' })).password).toBe(' secret ');
  });

  it('fills an edit form from the account with an empty password', () => {
    expect(formFromAccount({ ...ACCOUNT, password: 'leaked' } as RemoteAccount)).toMatchObject({ name: 'Old Gmail', port: 995, password: '', skipInbox: true });
  });
});

describe('the remote accounts manager', () => {
  const toast = useToast();
  const confirmation = useConfirmation();

  beforeEach(() => {
    vi.restoreAllMocks();
    toast.clear();
    confirmation.clear();
    vi.useFakeTimers({ shouldAdvanceTime: true });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const mountManager = () => mount(RemoteAccountsManager, { props: { mailboxId: MB }, global: { plugins: [i18n] } });
  const toastTitles = () => toast.toasts.value.map((entry) => `${entry.type}: ${entry.title} | ${entry.message ?? ''}`);

  it('shows a card with route, last poll, label and inbox skipping, or the empty text', async () => {
    vi.spyOn(mailApi, 'listRemoteAccounts').mockResolvedValueOnce({ accounts: [ACCOUNT] }).mockResolvedValueOnce({ accounts: [] });
    const manager = mountManager();
    await flushPromises();
    expect(manager.find('[data-testid="remote-route"]').text()).toBe('old@gmail.example via POP3 pop.gmail.example:995');
    expect(manager.find('[data-testid="remote-detail"]').text()).toBe('Never polled · Label: imported · Skips inbox');
    expect(manager.find('[data-testid="remote-poll-status"]').exists()).toBe(false);
    const empty = mountManager();
    await flushPromises();
    expect(empty.find('[data-testid="remote-empty"]').text()).toBe('No remote accounts yet. Add one to start pulling mail from another provider.');
  });

  it('shows a failed load with its reason and Retry, not the empty text', async () => {
    vi.spyOn(mailApi, 'listRemoteAccounts').mockRejectedValueOnce(new ApiError('Service unavailable', 503)).mockResolvedValue({ accounts: [ACCOUNT] });
    const manager = mountManager();
    await flushPromises();
    expect(manager.find('[data-testid="remote-empty"]').exists()).toBe(false);
    expect(manager.find('[data-testid="load-failed-reason"]').text()).toBe('Service unavailable');
    await manager.find('[data-testid="load-retry"]').trigger('click');
    await flushPromises();
    expect(manager.find('[data-testid="remote-route"]').exists()).toBe(true);
  });

  it('edits without sending a password and forgets a typed password on cancel', async () => {
    vi.spyOn(mailApi, 'listRemoteAccounts').mockResolvedValue({ accounts: [ACCOUNT] });
    const update = vi.spyOn(mailApi, 'updateRemoteAccount').mockResolvedValue({});
    const manager = mountManager();
    await flushPromises();
    await manager.find('[data-action="edit"]').trigger('click');
    expect(manager.find('[data-testid="remote-form"] h4').text()).toBe('Edit remote account');
    expect(manager.find<HTMLInputElement>('#remote-password').attributes('placeholder')).toBe('Leave blank to keep current password');
    await manager.find('#remote-port').setValue('abc');
    await manager.find('[data-testid="remote-form"]').trigger('submit');
    await flushPromises();
    expect(update).toHaveBeenCalledWith(MB, 'ra1', expect.not.objectContaining({ password: expect.anything() }));
    expect(update.mock.calls[0][2]).toMatchObject({ port: 995, name: 'Old Gmail' });
    expect(manager.find('[data-testid="remote-form"]').exists()).toBe(false);

    await manager.find('[data-testid="remote-add"]').trigger('click');
    await manager.find('#remote-password').setValue('typed-secret');
    await manager.find('[data-testid="remote-cancel"]').trigger('click');
    await manager.find('[data-testid="remote-add"]').trigger('click');
    expect(manager.find<HTMLInputElement>('#remote-password').element.value).toBe('');
  });

  it('warns, as the sign-in page does, while the security choice is None', async () => {
    vi.spyOn(mailApi, 'listRemoteAccounts').mockResolvedValue({ accounts: [] });
    const manager = mountManager();
    await flushPromises();
    await manager.find('[data-testid="remote-add"]').trigger('click');
    const warning = () => manager.find('[data-testid="remote-insecure-warning"]');
    expect(warning().exists()).toBe(false);
    const security = manager.findAllComponents(forms).find((field) => field.props('id') === 'remote-security')!;
    security.vm.$emit('update:modelValue', 'none');
    await flushPromises();
    expect(warning().text()).toContain('Without encryption your password and your mail travel over the network unprotected');
    expect(warning().attributes('role')).toBe('alert');
    security.vm.$emit('update:modelValue', 'tls');
    await flushPromises();
    expect(warning().exists()).toBe(false);
  });

  it('adds with validation first and keeps the form open with the service’s message on failure', async () => {
    vi.spyOn(mailApi, 'listRemoteAccounts').mockResolvedValue({ accounts: [] });
    const create = vi.spyOn(mailApi, 'createRemoteAccount').mockRejectedValueOnce(new ApiError('Invalid email address', 400)).mockRejectedValueOnce(new ApiError('', 500));
    const manager = mountManager();
    await flushPromises();
    await manager.find('[data-testid="remote-add"]').trigger('click');
    for (const [id, value] of [['#remote-name', 'Old'], ['#remote-email', 'old@x'], ['#remote-host', 'pop.x'], ['#remote-username', 'old']]) {
      await manager.find(id).setValue(value);
    }
    await manager.find('[data-testid="remote-form"]').trigger('submit');
    expect(manager.find('[data-testid="remote-form-error"]').text()).toBe('Password is required');
    expect(create).not.toHaveBeenCalled();
    await manager.find('#remote-port').setValue('-5');
    await manager.find('[data-testid="remote-form"]').trigger('submit');
    expect(manager.find('[data-testid="remote-form-error"]').text()).toBe('Port must be a positive number');
    await manager.find('#remote-port').setValue('995');
    await manager.find('#remote-password').setValue('pw');
    await manager.find('[data-testid="remote-form"]').trigger('submit');
    await flushPromises();
    expect(create).toHaveBeenCalledWith(MB, expect.objectContaining({ password: 'pw', port: 995 }), expect.any(CreateKey));
    expect(manager.find('[data-testid="remote-form-error"]').text()).toBe('Invalid email address');
    await manager.find('[data-testid="remote-form"]').trigger('submit');
    await flushPromises();
    expect(manager.find('[data-testid="remote-form-error"]').text()).toBe('Failed to save remote account');
  });

  it('deletes only after the question is answered yes', async () => {
    vi.spyOn(mailApi, 'listRemoteAccounts').mockResolvedValue({ accounts: [ACCOUNT] });
    const remove = vi.spyOn(mailApi, 'deleteRemoteAccount').mockResolvedValueOnce({ message: 'ok' }).mockRejectedValueOnce(new ApiError('', 500));
    const manager = mountManager();
    await flushPromises();

    const answer = async (yes: boolean) => {
      await manager.find('[data-action="delete"]').trigger('click');
      const [question] = confirmation.confirmations.value;
      expect(question.message).toBe('Delete remote account "Old Gmail"? This will not touch the messages already imported.');
      confirmation.answer(question.id, yes);
      await vi.advanceTimersByTimeAsync(300);
      await flushPromises();
    };
    await answer(false);
    expect(remove).not.toHaveBeenCalled();
    await answer(true);
    expect(remove).toHaveBeenCalledWith(MB, 'ra1');
    await answer(true);
    expect(toastTitles()).toEqual(['success: Remote account deleted | Old Gmail', "error: Delete failed | Couldn't delete Old Gmail"]);
  });

  it('reloads after a failing poll so the card shows the service’s view of the failure', async () => {
    const polled = { ...ACCOUNT, lastPollAt: '2026-03-02T09:00:00Z', lastPollStatus: 'error', lastError: 'Could not connect' };
    vi.spyOn(mailApi, 'listRemoteAccounts').mockResolvedValueOnce({ accounts: [ACCOUNT] }).mockResolvedValue({ accounts: [polled] });
    let fail!: (error: Error) => void;
    vi.spyOn(mailApi, 'pollRemoteAccountNow').mockReturnValueOnce(new Promise((_resolve, reject) => (fail = reject)));
    const manager = mountManager();
    await flushPromises();
    await manager.find('[data-action="poll"]').trigger('click');
    expect(manager.find('[data-action="poll"]').text()).toBe('Polling…');
    expect(manager.find('[data-action="poll"]').attributes('disabled')).toBeDefined();
    fail(new ApiError('', 502));
    await flushPromises();
    expect(manager.find('[data-testid="remote-poll-status"]').text()).toBe('error');
    expect(manager.find('[data-testid="remote-poll-status"]').classes()).toContain('text-rose-600');
    expect(manager.find('[data-testid="remote-error"]').text()).toBe('Could not connect');
    expect(manager.find('[data-action="poll"]').text()).toBe('Poll now');
    expect(toastTitles()).toEqual(["error: Poll failed | Couldn't reach pop.gmail.example"]);
  });
});
