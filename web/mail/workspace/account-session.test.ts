import { afterEach, describe, expect, it, vi } from 'vitest';
import { computed, ref } from 'vue';
import type { WebmailAccount } from '@/data/accounts';
import { decodeJwtPayload, useAccountSession, type SessionServices } from './account-session';

function base64url(value: unknown): string {
  const bytes = new TextEncoder().encode(JSON.stringify(value));
  return btoa(String.fromCharCode(...bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

const GOOD = `h.${base64url({ userId: 'u1' })}.s`;

function account(email: string, token = GOOD): WebmailAccount {
  return { email, token, name: email, domain: 'example.com', mailboxId: `mbx-${email}`, domainId: '' };
}

function fakeAccounts(initial: WebmailAccount[]) {
  const accounts = ref(initial);
  const active = ref(initial[0]?.email ?? null);
  return {
    accounts,
    activeAccount: computed(() => accounts.value.find((entry) => entry.email === active.value) ?? accounts.value[0]),
    addAccount: vi.fn((entry: WebmailAccount) => {
      accounts.value = [...accounts.value.filter((other) => other.email !== entry.email), entry];
      active.value = entry.email;
    }),
    switchAccount: vi.fn((email: string) => {
      if (!accounts.value.some((entry) => entry.email === email)) return false;
      active.value = email;
      return true;
    }),
    signOut: vi.fn(async (email: string) => {
      accounts.value = accounts.value.filter((entry) => entry.email !== email);
    }),
    signOutAll: vi.fn(async () => void (accounts.value = [])),
  };
}

function setup(initial: WebmailAccount[], overrides: Partial<SessionServices> = {}) {
  const accounts = fakeAccounts(initial);
  const services = {
    accounts,
    replaceQuery: vi.fn(async () => {}),
    navigate: vi.fn(async () => {}),
    reload: vi.fn(),
    confirm: vi.fn(async () => true),
    toastSuccess: vi.fn(),
    fetch: vi.fn(async () => new Response(JSON.stringify({ success: true, data: { mailbox: {} } }), { status: 200 })) as unknown as typeof fetch,
    apiOrigin: 'http://127.0.0.1:8787',
    ...overrides,
  };
  return { accounts, services, session: useAccountSession(services) };
}

afterEach(() => vi.restoreAllMocks());

describe('token payloads', () => {
  it.each([
    [GOOD, { userId: 'u1' }],
    [`h.${base64url({ userId: 'ü?>' })}.s`, { userId: 'ü?>' }],
    [`h.${base64url({ userId: 'u1' })}`, null],
    ['h.%%%.s', null],
    [`h.${base64url([1])}.s`, null],
    ['', null],
  ])('reads %j as %j', (token, payload) => {
    expect(decodeJwtPayload(token)).toEqual(payload);
  });
});

describe('sign-in hand-off', () => {
  const handOff = { token: 'new-token', email: 'new@example.org', mailboxId: 'mbx-new' };
  const raw = encodeURIComponent(JSON.stringify(handOff));

  it('adds and activates the account once the service took the token and the user agreed', async () => {
    const { session, services, accounts } = setup([account('me@example.com')]);
    await session.acceptHandOff({ autologin: raw, folder: 'sent' });
    expect(services.replaceQuery).toHaveBeenCalledWith({ folder: 'sent' });
    const [url, init] = vi.mocked(services.fetch).mock.calls[0];
    expect(url).toBe('http://127.0.0.1:8787/api/mail/mailboxes/mbx-new');
    expect(init?.headers).toMatchObject({ Authorization: 'Bearer new-token' });
    expect(accounts.addAccount).toHaveBeenCalledWith({ ...handOff, name: 'new', domain: 'example.org', domainId: '' });
    expect(accounts.activeAccount.value?.email).toBe('new@example.org');
  });

  it.each([
    ['no JSON', 'not json', 1],
    ['a stray percent sign', '%E0%A4%A', 1],
    ['no mailbox id', encodeURIComponent(JSON.stringify({ token: 't', email: 'x@example.org' })), 0],
    ['no token', encodeURIComponent(JSON.stringify({ email: 'x@example.org', mailboxId: 'm' })), 0],
  ])('ignores a payload with %s and clears the parameter', async (_, value, warnings) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { session, services, accounts } = setup([account('me@example.com')]);
    await session.acceptHandOff({ autologin: value });
    expect(services.replaceQuery).toHaveBeenCalledWith({});
    expect(services.fetch).not.toHaveBeenCalled();
    expect(accounts.addAccount).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledTimes(warnings);
  });

  it.each([
    ['the service refuses the token', { fetch: vi.fn(async () => new Response('{"success":false,"message":"Token expired"}', { status: 401 })) as unknown as typeof fetch }],
    ['the service cannot be reached', { fetch: vi.fn(async () => { throw new TypeError('offline'); }) as unknown as typeof fetch }],
    ['the user declines', { confirm: vi.fn(async () => false) }],
  ])('keeps the stored accounts when %s', async (_, overrides) => {
    const { session, accounts } = setup([account('me@example.com')], overrides);
    await session.acceptHandOff({ autologin: raw });
    expect(accounts.addAccount).not.toHaveBeenCalled();
    expect(accounts.signOut).not.toHaveBeenCalled();
    expect(accounts.activeAccount.value?.email).toBe('me@example.com');
  });
});

describe('start of the page', () => {
  it('signs out only the account whose token has no readable user id', async () => {
    const { session, accounts, services } = setup([account('me@example.com'), account('old@example.com', 'two.parts')]);
    expect(await session.startSession({})).toBe(true);
    expect(accounts.signOut.mock.calls).toEqual([['old@example.com']]);
    expect(accounts.signOutAll).not.toHaveBeenCalled();
    expect(services.navigate).not.toHaveBeenCalled();
  });

  it.each([
    ['no account', []],
    ['only unusable tokens', [account('me@example.com', 'a.b')]],
  ])('leaves for the login page with %s', async (_, list) => {
    const { session, services } = setup(list);
    expect(await session.startSession({})).toBe(false);
    expect(services.navigate).toHaveBeenCalledWith('/webmail/login');
  });
});

describe('switching and signing out', () => {
  it('switches with a toast and a reload, and ignores an unknown address', () => {
    const { session, services } = setup([account('me@example.com'), account('two@example.com')]);
    session.accountMenuOpen.value = true;
    session.switchAccountAndReload('nobody@example.com');
    expect(services.reload).not.toHaveBeenCalled();
    session.switchAccountAndReload('two@example.com');
    expect(services.toastSuccess).toHaveBeenCalledWith('Switched account', 'two@example.com');
    expect(services.reload).toHaveBeenCalledTimes(1);
    expect(session.accountMenuOpen.value).toBe(false);
  });

  it('reloads with the other account after signing one of two out, and leaves after the last', async () => {
    const { session, services } = setup([account('me@example.com'), account('two@example.com')]);
    await session.signOutAccount('me@example.com');
    expect(services.reload).toHaveBeenCalledTimes(1);
    await session.signOutAccount('two@example.com');
    expect(services.navigate).toHaveBeenCalledWith('/webmail/login');
  });
});
