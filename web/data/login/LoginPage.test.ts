import { i18n } from '@/i18n';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CreateKey } from '@/api/create-key';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { h } from 'vue';
import { RouterView, createMemoryHistory, type Router } from 'vue-router';
import { createAppRouter } from '@/app/routes';
import LoginPage from '@/app/pages/LoginPage.vue';
import { ApiError } from '@/api';
import { useWebmailAccounts, type WebmailAccount } from '@/data/accounts';

const api = vi.hoisted(() => ({
  loginMailbox: vi.fn(),
  createRemoteAccount: vi.fn(),
  getDelegatedMailboxes: vi.fn(async () => ({ delegatedMailboxes: [] })),
}));
const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('@/api', async (original) => ({ ...(await original<typeof import('@/api')>()), mailApi: api }));
vi.mock('@/ui/toast', () => ({ useToast: () => toast }));
vi.mock('@/data/offline', () => ({
  deleteOfflineDatabase: vi.fn(async () => undefined),
  deleteAllOfflineDatabases: vi.fn(async () => undefined),
  retireOfflineDb: vi.fn(),
  readmitOfflineDb: vi.fn(),
}));

const Workspace = { render: () => h('p', 'workspace') };
const ACTIVE: WebmailAccount = { email: 'ann@x.io', token: 'tok-ann', name: 'Ann', domain: 'x.io', mailboxId: 'mb-ann', domainId: 'd1' };

let wrapper: VueWrapper | undefined;
let router: Router;

async function openLogin(path = '/webmail/login'): Promise<VueWrapper> {
  router = createAppRouter(createMemoryHistory(), {
    login: async () => LoginPage,
    webmail: async () => Workspace,
    confidentialViewer: async () => Workspace,
  });
  await router.push(path);
  wrapper = mount({ render: () => h(RouterView) }, { global: { plugins: [router, i18n] }, attachTo: document.body });
  await flushPromises();
  return wrapper;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function fill(page: VueWrapper, values: Record<string, string | number>): Promise<void> {
  for (const [id, value] of Object.entries(values)) {
    const input = page.find(`#${id}`);
    await input.setValue(value);
    await input.trigger('blur');
  }
}

async function choose(page: VueWrapper, id: string, label: string): Promise<void> {
  await page.find(`#${id}`).trigger('click');
  const option = page.findAll('[role="option"]').find((item) => item.text() === label);
  await option!.trigger('click');
}

const submitButton = (page: VueWrapper, selector: string) => page.find(selector).element as HTMLButtonElement;

beforeEach(async () => {
  localStorage.clear();
  vi.clearAllMocks();
  await useWebmailAccounts().signOutAll();
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
});

describe('sign-in form', () => {
  it('shows the fields, the password eye and the forgotten-password note', async () => {
    const page = await openLogin();
    expect(page.find('h1').text()).toBe('Sign in to your mailbox');
    expect(page.find('.provider-tiles').exists()).toBe(false);
    const email = page.find('#webmail-login-email');
    const password = page.find('#webmail-login-password');
    expect(email.attributes()).toMatchObject({ type: 'email', autocomplete: 'email' });
    expect(password.attributes()).toMatchObject({ type: 'password', placeholder: 'Your mailbox password', autocomplete: 'current-password' });

    const eye = page.find('.password-eye');
    expect(eye.attributes('title')).toBe('Show password');
    await eye.trigger('click');
    expect(page.find('#webmail-login-password').attributes('type')).toBe('text');
    expect(eye.attributes('title')).toBe('Hide password');

    const forgot = page.find('.forgot-toggle');
    expect(forgot.text()).toBe('Forgot password?');
    await forgot.trigger('click');
    expect(forgot.text()).toBe('Close');
    expect(page.find('.forgot-help').text()).toContain('administrator');
    expect(page.text()).toContain('Powered by Velmora');
  });

  it.each([
    ['', '', true],
    ['ann@x.io', '', true],
    ['  ', 'secret', true],
    ['ann@x.io', 'secret', false],
  ])('with %j and %j the button is disabled: %s', async (email, password, disabled) => {
    const page = await openLogin();
    await fill(page, { 'webmail-login-email': email, 'webmail-login-password': password });
    expect(submitButton(page, '.sign-in-submit').disabled).toBe(disabled);
  });

  it.each([
    ['a display name', { _id: 'mb-1', displayName: 'Ann Lee', domainId: 'd9' }, { name: 'Ann Lee', mailboxId: 'mb-1', domainId: 'd9' }],
    ['no display name or domain', { _id: 'mb-1' }, { name: 'Ann.Lee', mailboxId: 'mb-1', domainId: '' }],
  ])('signs in with %s, stores the account and opens the workspace', async (_name, mailbox, expected) => {
    const reply = deferred<unknown>();
    api.loginMailbox.mockReturnValue(reply.promise);
    const page = await openLogin();
    await fill(page, { 'webmail-login-email': ' Ann.Lee@X.io ', 'webmail-login-password': 'pw 1' });
    await page.find('form').trigger('submit');
    expect(page.find('.sign-in-submit').text()).toBe('Signing in...');
    expect(submitButton(page, '.sign-in-submit').disabled).toBe(true);

    reply.resolve({ token: 'tok-new', mailbox });
    await flushPromises();
    expect(api.loginMailbox).toHaveBeenCalledWith('Ann.Lee@X.io', 'pw 1');
    expect(JSON.parse(localStorage.getItem('webmail_accounts') ?? '[]')).toEqual([
      { email: 'Ann.Lee@X.io', token: 'tok-new', domain: 'X.io', ...expected },
    ]);
    expect(localStorage.getItem('webmail_token')).toBe('tok-new');
    expect(localStorage.getItem('auth_token')).toBe('tok-new');
    expect(toast.success).toHaveBeenCalledWith('Welcome', 'Ann.Lee@X.io');
    expect(router.currentRoute.value.path).toBe('/webmail');
  });

  it.each([
    ['the service message', new ApiError('Invalid email or password', 401), 'Invalid email or password'],
    ['no message', new ApiError('', undefined), 'Login failed — check your email and password'],
  ])('shows %s when the sign-in fails', async (_name, failure, text) => {
    api.loginMailbox.mockRejectedValue(failure);
    const page = await openLogin();
    await fill(page, { 'webmail-login-email': 'ann@x.io', 'webmail-login-password': 'bad' });
    await page.find('form').trigger('submit');
    await flushPromises();
    expect(page.find('.sign-in-error').text()).toBe(text);
    expect(page.find('.sign-in-submit').text()).toBe('Sign In');
    expect(localStorage.getItem('webmail_token')).toBeNull();
    expect(router.currentRoute.value.path).toBe('/webmail/login');
  });
});

describe('add mode', () => {
  beforeEach(() => {
    useWebmailAccounts().addAccount(ACTIVE);
  });

  it('offers the four tiles with Velmora chosen, and Cancel returns to the workspace', async () => {
    const page = await openLogin('/webmail/login?add=1');
    const tiles = page.findAll('[data-tile]');
    expect(tiles.map((tile) => tile.text().replace(/\s+/g, ' '))).toEqual(['V Velmora', 'G Google', 'M Microsoft', '@ Other']);
    expect(page.find('[data-tile="velmora"]').attributes('aria-checked')).toBe('true');
    expect(page.find('#webmail-login-email').exists()).toBe(true);
    expect(page.find('.add-note').text()).toContain('any provider');

    const cancel = page.find('.login-cancel');
    expect(cancel.attributes('title')).toBe('Cancel and go back');
    await cancel.trigger('click');
    await flushPromises();
    expect(router.currentRoute.value.path).toBe('/webmail');
  });

  it('signing in on the Velmora tile adds a further account', async () => {
    api.loginMailbox.mockResolvedValue({ token: 'tok-bob', mailbox: { _id: 'mb-bob' } });
    const page = await openLogin('/webmail/login?add=1');
    await fill(page, { 'webmail-login-email': 'bob@x.io', 'webmail-login-password': 'pw' });
    await page.find('form').trigger('submit');
    await flushPromises();
    expect(useWebmailAccounts().accounts.value.map((a) => a.email)).toEqual(['ann@x.io', 'bob@x.io']);
    expect(localStorage.getItem('webmail_active_email')).toBe('bob@x.io');
  });

  it('explains the Microsoft limit without a form', async () => {
    const page = await openLogin('/webmail/login?add=1');
    await page.find('[data-tile="microsoft"]').trigger('click');
    expect(page.find('.microsoft-note').text()).toContain('OAuth');
    expect(page.find('form').exists()).toBe(false);
  });

  it('connects a Google account with its preset server and an app password', async () => {
    api.createRemoteAccount.mockResolvedValue({ _id: 'ra-1' });
    const page = await openLogin('/webmail/login?add=1');
    await page.find('[data-tile="google"]').trigger('click');
    expect(page.find('.google-note').exists()).toBe(true);
    expect(page.find('label[for="ra-password"]').text()).toContain('App password');
    expect(page.find('#ra-host').exists()).toBe(false);

    await fill(page, { 'ra-email': 'me@gmail.com', 'ra-password': 'abcd efgh' });
    expect((page.find('#ra-username').element as HTMLInputElement).value).toBe('me@gmail.com');
    await page.find('form').trigger('submit');
    await flushPromises();

    expect(api.createRemoteAccount).toHaveBeenCalledWith('mb-ann', {
      name: 'me@gmail.com',
      email: 'me@gmail.com',
      host: 'imap.gmail.com',
      port: 993,
      protocol: 'imap',
      security: 'ssl',
      username: 'me@gmail.com',
      password: 'abcd efgh',
      leaveOnServer: true,
      enabled: true,
    }, expect.any(CreateKey));
    expect(toast.success).toHaveBeenCalledWith('Account added', 'me@gmail.com will be fetched into ann@x.io');
    expect(router.currentRoute.value.fullPath).toBe('/webmail?tool=settings&settingsSection=forwarding');
  });

  it('fills the server of Other from the presets only while it is empty', async () => {
    const page = await openLogin('/webmail/login?add=1');
    await page.find('[data-tile="google"]').trigger('click');
    await page.find('[data-tile="other"]').trigger('click');
    const host = () => (page.find('#ra-host').element as HTMLInputElement).value;
    expect(host()).toBe('');

    await fill(page, { 'ra-email': 'me@GMX.de' });
    expect(host()).toBe('imap.gmx.net');
    await fill(page, { 'ra-host': 'mail.example.org', 'ra-email': 'me@yahoo.com' });
    expect(host()).toBe('mail.example.org');
    await fill(page, { 'ra-host': '', 'ra-email': 'me@unknown.example' });
    expect(host()).toBe('');
  });

  it('sends what was typed for Other, warns about an unencrypted connection and shows a failure', async () => {
    api.createRemoteAccount.mockRejectedValueOnce(new ApiError('', 502)).mockRejectedValueOnce(new ApiError('Login refused by server', 400));
    const page = await openLogin('/webmail/login?add=1');
    await page.find('[data-tile="other"]').trigger('click');
    await fill(page, {
      'ra-name': 'Old mail',
      'ra-email': 'me@old.example',
      'ra-host': 'pop.old.example',
      'ra-port': 'abc',
      'ra-username': 'me',
      'ra-password': 'pw',
    });
    await choose(page, 'ra-protocol', 'POP3');
    expect(page.find('.insecure-warning').exists()).toBe(false);
    await choose(page, 'ra-security', 'None');
    expect(page.find('.insecure-warning').text()).toContain('unprotected');
    expect(submitButton(page, '.external-submit').disabled).toBe(false);

    await page.find('form').trigger('submit');
    await flushPromises();
    expect(api.createRemoteAccount).toHaveBeenCalledWith('mb-ann', expect.objectContaining({
      name: 'Old mail', host: 'pop.old.example', port: 993, protocol: 'pop3', security: 'none', username: 'me',
    }), expect.any(CreateKey));
    expect(page.find('.external-error').text()).toBe('Could not connect - check server, username and password');

    await page.find('form').trigger('submit');
    await flushPromises();
    expect(page.find('.external-error').text()).toBe('Login refused by server');
    expect(router.currentRoute.value.path).toBe('/webmail/login');

    // Another tile starts without the old error.
    await page.find('[data-tile="google"]').trigger('click');
    expect(page.find('.external-error').exists()).toBe(false);
  });

  it.each([
    ['no address', { 'ra-password': 'pw', 'ra-host': 'h' }],
    ['no password', { 'ra-email': 'me@old.example', 'ra-host': 'h' }],
    ['no server', { 'ra-email': 'me@old.example', 'ra-password': 'pw' }],
  ])('keeps Add account disabled with %s', async (_name, values) => {
    const page = await openLogin('/webmail/login?add=1');
    await page.find('[data-tile="other"]').trigger('click');
    await fill(page, values);
    expect(submitButton(page, '.external-submit').disabled).toBe(true);
  });
});
