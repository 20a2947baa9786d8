// @vitest-environment happy-dom
// The request layer against the development mail service and its injected faults.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { requestsTo, signIn, startApiService, storeAccounts, untilReceived, type MailService, type SignedIn } from './api-session';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: toastError }) }));

let service: MailService;
let demo: SignedIn;
let alex: SignedIn;

beforeAll(async () => {
  service = await startApiService();
  demo = await signIn(service, 0);
  alex = await signIn(service, 1);
});
afterAll(() => service?.close());

let assign: ReturnType<typeof vi.spyOn>;
let wakeups: () => void;
beforeEach(() => {
  service.faults.clear();
  service.log.clear();
  localStorage.clear();
  toastError.mockReset();
  assign = vi.spyOn(window.location, 'assign').mockImplementation(() => undefined);
  wakeups = vi.fn<() => void>();
  window.addEventListener('api:wakeup', wakeups);
});
afterEach(() => {
  vi.useRealTimers();
  window.removeEventListener('api:wakeup', wakeups);
  assign.mockRestore();
});

// Module state (toast gate, sign-out latch) starts afresh for every test, as on a page load.
async function freshClient() {
  vi.resetModules();
  const { HttpClient } = await import('@/api/http-client');
  return new HttpClient(service.origin);
}

const quota = () => `/api/mail/mailboxes/${demo.mailboxId}/quota`;

describe('time-outs and repeats', () => {
  it('repeats a GET that timed out once and returns the second reply, quietly', async () => {
    storeAccounts(demo);
    const client = await freshClient();
    service.addFault({ kind: 'delay', path: '/quota', delayMs: 120_000 });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const pending = client.get<{ limitBytes: number }>(quota());
    await untilReceived(service, '/quota', 1);
    await vi.advanceTimersByTimeAsync(30_000);
    const reply = await pending;
    expect(reply.success).toBe(true);
    expect(reply.data?.limitBytes).toBeGreaterThan(0);
    expect(requestsTo(service, '/quota')).toHaveLength(2);
    expect(toastError).not.toHaveBeenCalled();
    expect(wakeups).not.toHaveBeenCalled();
  });

  it('sends a POST that timed out once, wakes the page and fails', async () => {
    storeAccounts(demo);
    const client = await freshClient();
    service.addFault({ kind: 'delay', path: '/contacts', method: 'POST', delayMs: 120_000 });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const pending = client.post(`/api/mail/mailboxes/${demo.mailboxId}/contacts`, { firstName: 'Tia', email: 'tia@example.test' })
      .catch((error: unknown) => error);
    await untilReceived(service, '/contacts', 1);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await pending).toMatchObject({ name: 'ApiError', message: 'Request timed out', statusCode: undefined });
    expect(requestsTo(service, '/contacts')).toHaveLength(1);
    expect(wakeups).toHaveBeenCalledTimes(1);
  });
});

describe('replies that are not a usable envelope', () => {
  it.each([
    ['a 500 with an HTML page', 'html-500' as const, 1, 1],
    ['a dropped connection, both tries', 'drop' as const, 2, 2],
  ])('%s fails a GET with the network text', async (_label, kind, times, requests) => {
    storeAccounts(demo);
    const client = await freshClient();
    service.addFault({ kind, path: '/quota', times });
    const error = await client.get(quota()).catch((e: unknown) => e);
    expect(error).toMatchObject({ name: 'ApiError', message: 'Network error or server unavailable', statusCode: undefined });
    expect(requestsTo(service, '/quota')).toHaveLength(requests);
  });

  it('returns the repeat of a GET whose first connection dropped', async () => {
    storeAccounts(demo);
    const client = await freshClient();
    service.addFault({ kind: 'drop', path: '/quota' });
    await expect(client.get(quota())).resolves.toMatchObject({ success: true });
    expect(requestsTo(service, '/quota')).toHaveLength(2);
  });

  it('wakes the page when a PUT loses its connection', async () => {
    storeAccounts(demo);
    const client = await freshClient();
    service.addFault({ kind: 'drop', path: '/sieve' });
    const error = await client.put(`/api/mail/mailboxes/${demo.mailboxId}/sieve`, { content: 'keep;' }).catch((e: unknown) => e);
    expect(error).toMatchObject({ message: 'Network error or server unavailable' });
    expect(requestsTo(service, '/sieve')).toHaveLength(1);
    expect(wakeups).toHaveBeenCalledTimes(1);
  });

  it('fails a 2xx reply without a body without repeating it', async () => {
    const client = await freshClient();
    const error = await client.get('/api/mail-app/updates/linux-x86_64/1.0.0').catch((e: unknown) => e);
    expect(error).toMatchObject({ message: 'Network error or server unavailable' });
    expect(requestsTo(service, '/1.0.0')).toHaveLength(1);
  });
});

describe('rate limit', () => {
  it('shows one toast for three 429 replies in a row', async () => {
    storeAccounts(demo);
    const client = await freshClient();
    service.addFault({ kind: 'rate-limit', path: '/quota', times: 3, message: 'Too many requests from this mailbox' });
    const errors = await Promise.all([1, 2, 3].map(() => client.get(quota()).catch((e: unknown) => e)));
    expect(errors.map((e) => (e as { statusCode?: number }).statusCode)).toEqual([429, 429, 429]);
    expect(toastError.mock.calls).toEqual([['Too Many Requests', 'Too many requests from this mailbox', 8000]]);
  });
});

describe('a token the service refuses', () => {
  it('makes the other account active when the active token expired', async () => {
    storeAccounts(demo, alex);
    const client = await freshClient();
    service.addFault({ kind: 'token-expired', path: '/quota' });
    const error = await client.get(quota()).catch((e: unknown) => e);
    expect(error).toMatchObject({ message: 'Token expired', statusCode: 401 });
    expect(JSON.parse(localStorage.getItem('webmail_accounts')!).map((a: { email: string }) => a.email)).toEqual([alex.email]);
    expect([localStorage.getItem('webmail_active_email'), localStorage.getItem('webmail_token'), localStorage.getItem('auth_token')])
      .toEqual([alex.email, alex.token, alex.token]);
    expect(assign.mock.calls).toEqual([['/webmail']]);
  });

  it('signs out for good on an invalid token with one account', async () => {
    storeAccounts({ ...demo, token: 'not-a-token' });
    const client = await freshClient();
    const error = await client.get(quota()).catch((e: unknown) => e);
    expect(error).toMatchObject({ message: 'Invalid token', statusCode: 401 });
    expect(Object.keys(localStorage)).toEqual([]);
    expect(assign.mock.calls).toEqual([['/webmail/login']]);
  });

  it('signs out only the active account when two of its requests are refused at once', async () => {
    storeAccounts(demo, alex);
    const client = await freshClient();
    service.addFault({ kind: 'token-expired', path: demo.mailboxId, times: 2 });
    await Promise.allSettled([client.get(quota()), client.get(`/api/mail/mailboxes/${demo.mailboxId}/folders`)]);
    expect(requestsTo(service, '/quota')[0].fault).toBe('token-expired');
    expect(requestsTo(service, '/folders')[0].fault).toBe('token-expired');
    expect(localStorage.getItem('webmail_active_email')).toBe(alex.email);
    expect(JSON.parse(localStorage.getItem('webmail_accounts')!)).toHaveLength(1);
    expect(assign.mock.calls).toEqual([['/webmail']]);
  });

  it('keeps the session on a 401 about something else', async () => {
    storeAccounts(demo);
    const client = await freshClient();
    const error = await client.post('/api/mail/auth/login', { email: demo.email, password: 'wrong password' }).catch((e: unknown) => e);
    expect(error).toMatchObject({ statusCode: 401 });
    expect((error as Error).message).not.toContain('wrong password');
    expect(localStorage.getItem('auth_token')).toBe(demo.token);
    expect(assign).not.toHaveBeenCalled();
  });
});
