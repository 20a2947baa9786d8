import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { json, stubFetch, type Reply } from './fetch-stub';

vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: vi.fn() }) }));

const ANNA = { email: 'anna@example.test', token: 'tok-anna', name: 'Anna', domain: 'example.test', mailboxId: 'm1', domainId: 'd1' };
const BEN = { email: 'ben@example.test', token: 'tok-ben', name: 'Ben', domain: 'example.test', mailboxId: 'm2', domainId: 'd1' };
const ANNA_USER = JSON.stringify({ email: ANNA.email, name: 'Anna', mailboxId: 'm1' });

/** Anna is active; `others` are signed in beside her. */
function signIn(...others: (typeof BEN)[]) {
  localStorage.setItem('webmail_accounts', JSON.stringify([ANNA, ...others]));
  localStorage.setItem('webmail_active_email', ANNA.email);
  localStorage.setItem('webmail_token', ANNA.token);
  localStorage.setItem('auth_token', ANNA.token);
  localStorage.setItem('webmail_user', ANNA_USER);
  localStorage.setItem('auth_user', JSON.stringify({ _id: 'u1', type: 'mailbox' }));
  localStorage.setItem('refresh_token', 'refresh-anna');
  localStorage.setItem('csrf_token', 'csrf-anna');
}

function storage(): Record<string, string> {
  return Object.fromEntries(Object.keys(localStorage).sort().map((key) => [key, localStorage.getItem(key)!]));
}

async function freshClient() {
  vi.resetModules();
  const { HttpClient } = await import('./http-client');
  return new HttpClient('http://svc.test');
}

let assign: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  localStorage.clear();
  assign = vi.spyOn(window.location, 'assign').mockImplementation(() => undefined);
});
afterEach(() => {
  assign.mockRestore();
  vi.unstubAllGlobals();
});

const BEN_TAKES_OVER = {
  webmail_accounts: JSON.stringify([BEN]),
  webmail_active_email: BEN.email,
  webmail_token: BEN.token,
  auth_token: BEN.token,
  // Left for the accounts store to mirror afresh when the page loads.
  webmail_user: ANNA_USER,
};
const SIGNED_OUT = {};
const UNTOUCHED = 'untouched';

describe('a rejected token signs its account out', () => {
  const tokenExpired = json({ success: false, error: { message: 'Token expired' } }, 401);
  const invalidToken = json({ success: false, message: 'Invalid token' }, 401);
  const cases: [string, Reply, (typeof BEN)[], Record<string, string> | typeof UNTOUCHED, string | null][] = [
    ['"Token expired" with two accounts', tokenExpired, [BEN], BEN_TAKES_OVER, '/webmail'],
    ['"Token expired" with one account', tokenExpired, [], SIGNED_OUT, '/webmail/login'],
    ['"Invalid token" with two accounts', invalidToken, [BEN], BEN_TAKES_OVER, '/webmail'],
    ['"Invalid token" with one account', invalidToken, [], SIGNED_OUT, '/webmail/login'],
    ['a 403 with the same text', json({ success: false, error: { message: 'Token expired' } }, 403), [BEN], UNTOUCHED, null],
    ['a 401 with another text', json({ success: false, message: 'Wrong password' }, 401), [BEN], UNTOUCHED, null],
  ];

  it.each(cases)('%s', async (_label, reply, others, keys, page) => {
    signIn(...others);
    const before = storage();
    const client = await freshClient();
    stubFetch(reply);
    const error = await client.get('/api/mail/x').catch((e: unknown) => e);
    expect(error).toMatchObject({ name: 'ApiError', statusCode: (reply as Response).status });
    expect(storage()).toEqual(keys === UNTOUCHED ? before : keys);
    expect(assign.mock.calls).toEqual(page ? [[page]] : []);
  });

  it('signs out only the active account when two requests are rejected at once', async () => {
    signIn(BEN);
    const client = await freshClient();
    stubFetch(json({ success: false, error: { message: 'Token expired' } }, 401));
    await Promise.allSettled([client.get('/api/mail/a'), client.get('/api/mail/b')]);
    expect(storage()).toEqual(BEN_TAKES_OVER);
    expect(assign.mock.calls).toEqual([['/webmail']]);
  });

  it('leaves the account that took over alone when a late reply carried the old token', async () => {
    signIn(BEN);
    const client = await freshClient();
    stubFetch(() => {
      // The user switched to Ben while Anna's request was on its way.
      localStorage.setItem('webmail_active_email', BEN.email);
      localStorage.setItem('webmail_token', BEN.token);
      localStorage.setItem('auth_token', BEN.token);
      return json({ success: false, message: 'Invalid token' }, 401);
    });
    const switched = { ...storage(), webmail_active_email: BEN.email, webmail_token: BEN.token, auth_token: BEN.token };
    await client.get('/api/mail/x').catch(() => undefined);
    expect(storage()).toEqual(switched);
    expect(assign).not.toHaveBeenCalled();
  });

  it('drops the expired account even when no active address is stored, so it cannot come back', async () => {
    signIn(BEN);
    localStorage.removeItem('webmail_active_email');
    const client = await freshClient();
    stubFetch(json({ success: false, message: 'Token expired' }, 401));
    await client.get('/api/mail/x').catch(() => undefined);
    expect(JSON.parse(localStorage.getItem('webmail_accounts')!)).toEqual([BEN]);
    expect(assign.mock.calls).toEqual([['/webmail']]);
  });

  it('signs out fully when the stored account list is unreadable', async () => {
    signIn();
    localStorage.setItem('webmail_accounts', '{not json');
    const client = await freshClient();
    stubFetch(json({ success: false, message: 'Token expired' }, 401));
    await client.get('/api/mail/x').catch(() => undefined);
    expect(storage()).toEqual(SIGNED_OUT);
    expect(assign.mock.calls).toEqual([['/webmail/login']]);
  });
});
