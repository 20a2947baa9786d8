import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ScriptedXhr, delayed, json, stubFetch, text, type Reply } from './fetch-stub';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: toastError }) }));

// The rate-limit gate is module state: every test gets a fresh copy of the layer.
async function freshClient() {
  vi.resetModules();
  const { HttpClient } = await import('./http-client');
  const { ApiError } = await import('./errors');
  return { client: new HttpClient('http://svc.test'), ApiError };
}

function countWakeups() {
  const wakeups = vi.fn();
  window.addEventListener('api:wakeup', wakeups);
  return wakeups;
}

async function settle<T>(promise: Promise<T>): Promise<{ value?: T; error?: { message: string; statusCode?: number; name: string } }> {
  try {
    return { value: await promise };
  } catch (error) {
    return { error: error as { message: string; statusCode?: number; name: string } };
  }
}

beforeEach(() => {
  localStorage.clear();
  toastError.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('reply head time-out and the repeat of a GET', () => {
  beforeEach(() => vi.useFakeTimers());

  it('repeats a GET whose first try timed out and returns the second reply', async () => {
    const { client } = await freshClient();
    const { fetchMock } = stubFetch('hang', json({ success: true, data: { round: 2 } }));
    const wakeups = countWakeups();
    const pending = client.get('/api/mail/x');
    await vi.advanceTimersByTimeAsync(30_000);
    await expect(pending).resolves.toEqual({ success: true, data: { round: 2 } });
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(wakeups).not.toHaveBeenCalled();
    expect(toastError).not.toHaveBeenCalled();
  });

  it('fails a GET that times out twice without waking the page', async () => {
    const { client } = await freshClient();
    const { fetchMock } = stubFetch('hang');
    const wakeups = countWakeups();
    const pending = settle(client.get('/api/mail/x'));
    await vi.advanceTimersByTimeAsync(60_000);
    const { error } = await pending;
    expect(error).toMatchObject({ name: 'ApiError', message: 'Request timed out', statusCode: undefined });
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(wakeups).not.toHaveBeenCalled();
  });

  it('does not repeat a POST that timed out: it wakes the page once and fails', async () => {
    const { client } = await freshClient();
    const { fetchMock } = stubFetch('hang');
    const wakeups = countWakeups();
    const pending = settle(client.post('/api/mail/send', { subject: 'x' }));
    await vi.advanceTimersByTimeAsync(30_000);
    expect((await pending).error?.message).toBe('Request timed out');
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(wakeups).toHaveBeenCalledTimes(1);
  });

  it('waits for a reply head that comes just inside the limit', async () => {
    const { client } = await freshClient();
    stubFetch(delayed(29_999, json({ success: true })));
    const pending = client.post('/api/mail/x', {});
    await vi.advanceTimersByTimeAsync(29_999);
    await expect(pending).resolves.toEqual({ success: true });
  });

  it('gives up on a multipart upload that sends nothing for a minute, never on one that keeps moving', async () => {
    const { client } = await freshClient();
    vi.stubGlobal('XMLHttpRequest', ScriptedXhr);
    const form = () => {
      const f = new FormData();
      f.append('file', new File(['x'.repeat(100)], 'big.pdf'));
      return f;
    };
    const moving = settle(client.post('/api/mail/mailboxes/m/attachments', form()));
    const slow = ScriptedXhr.last;
    for (let minute = 0; minute < 5; minute++) {
      await vi.advanceTimersByTimeAsync(59_000);
      slow.upload.onprogress!({ loaded: minute, total: 100 });
    }
    slow.upload.onload!();
    await vi.advanceTimersByTimeAsync(29_000);
    slow.answer(200, JSON.stringify({ success: true, data: { blobId: 'b1' } }));
    expect((await moving).value).toEqual({ success: true, data: { blobId: 'b1' } });

    const stuck = settle(client.post('/api/mail/mailboxes/m/attachments', form()));
    await vi.advanceTimersByTimeAsync(60_000);
    expect((await stuck).error?.message).toBe('Upload stalled: nothing was sent for 60 seconds');
  });

  it.each([
    ['a multipart upload', () => { const f = new FormData(); f.append('file', new File(['x'], 'a.pdf')); return f; }],
    ['a JSON post', () => ({ subject: 'x' })],
  ])('%s whose reply head never comes ends after 30 s with an unknown outcome', async (_label, body) => {
    const { client } = await freshClient();
    stubFetch(delayed(90_000, json({ success: true, data: { blobId: 'b1' } })));
    const pending = settle(client.post('/api/mail/mailboxes/m/attachments', body()));
    await vi.advanceTimersByTimeAsync(30_000);
    const { error } = await pending;
    expect(error).toMatchObject({ message: 'Request timed out', outcome: 'unknown' });
  });

  it('times the reply of an upload from its last byte, not from its start', async () => {
    const { client } = await freshClient();
    vi.stubGlobal('XMLHttpRequest', ScriptedXhr);
    const form = new FormData();
    form.append('file', new File(['x'], 'a.pdf'));
    const pending = settle(client.post('/api/mail/mailboxes/m/attachments', form));
    const xhr = ScriptedXhr.last;
    await vi.advanceTimersByTimeAsync(50_000);
    xhr.upload.onload!();
    await vi.advanceTimersByTimeAsync(29_999);
    expect(await Promise.race([pending, Promise.resolve('waiting')])).toBe('waiting');
    await vi.advanceTimersByTimeAsync(1);
    expect((await pending).error).toMatchObject({ message: 'Request timed out', outcome: 'unknown' });
  });
});

describe('what a failure says about the service having acted', () => {
  // The three outcomes a caller can meet, and what the send screens make of each: done shows
  // "sent"; refused shows the service's reason and gives Send back; not known looks the
  // message up before anything is offered again.
  const htmlPage = (status: number) => text('<!doctype html><h1>Error</h1>', status, { 'Content-Type': 'text/html' });
  const cases: [string, Reply, 'done' | 'refused' | 'unknown', string][] = [
    ['a 2xx envelope', json({ success: true, data: { submissionId: 's1' } }), 'done', ''],
    ['a refusal with the service\'s reason', json({ success: false, error: { message: 'Daily sending limit reached' } }, 403), 'refused', 'Daily sending limit reached'],
    ['a 429', json({ success: false, message: 'Slow down' }, 429), 'refused', 'Slow down'],
    ['a 4xx page from something in between', htmlPage(413), 'refused', 'Network error or server unavailable'],
    ['a 502 page from a gateway', htmlPage(502), 'unknown', 'Network error or server unavailable'],
    ['a 200 whose body broke off', text('{"success":tr', 200), 'unknown', 'Network error or server unavailable'],
    ['a connection dropped after the request left', new TypeError('Failed to fetch'), 'unknown', 'Network error or server unavailable'],
    ['no reply head within 30 s', 'hang', 'unknown', 'Request timed out'],
  ];

  it.each(cases)('%s: %s', async (_label, reply, outcome, message) => {
    vi.useFakeTimers();
    const { client } = await freshClient();
    stubFetch(reply);
    const pending = settle(client.post('/api/mail/mailboxes/m/send', { subject: 'x' }));
    await vi.advanceTimersByTimeAsync(30_000);
    const { value, error } = await pending;
    const { failedOutcome } = await import('./errors');
    expect(error ? failedOutcome(error) : value?.success && 'done').toBe(outcome);
    expect(error?.message ?? '').toBe(message);
  });

  it('counts a failure that is no answer of the service as not known', async () => {
    const { failedOutcome, ApiError } = await import('./errors');
    expect(failedOutcome(new TypeError('x'))).toBe('unknown');
    expect(failedOutcome(new ApiError('Failed to send email'))).toBe('refused');
  });
});

describe('failures without a usable reply', () => {
  const htmlPage = () => text('<!doctype html><h1>Bad gateway</h1>', 500, { 'Content-Type': 'text/html' });
  const cases: [string, 'GET' | 'POST', Reply[], number, number][] = [
    // label, verb, replies, fetches, wakeups
    ['a 500 with an HTML body (GET)', 'GET', [htmlPage()], 1, 0],
    ['a 500 with an HTML body (POST)', 'POST', [htmlPage()], 1, 0],
    ['a 2xx without a body', 'GET', [new Response(null, { status: 204 })], 1, 0],
    ['a 200 with an empty body', 'POST', [text('', 200)], 1, 0],
    ['a network drop on both tries of a GET', 'GET', [new TypeError('Failed to fetch')], 2, 0],
    ['a network drop of a POST', 'POST', [new TypeError('Failed to fetch')], 1, 1],
  ];

  it.each(cases)('%s fails with the network text', async (_label, verb, replies, fetches, wakeupCount) => {
    const { client } = await freshClient();
    const { fetchMock } = stubFetch(...replies);
    const wakeups = countWakeups();
    const { error } = await settle(client.request('/api/mail/x', { method: verb, body: verb === 'GET' ? undefined : {} }));
    expect(error).toMatchObject({ name: 'ApiError', message: 'Network error or server unavailable' });
    expect(error?.statusCode).toBeUndefined();
    expect(fetchMock).toHaveBeenCalledTimes(fetches);
    expect(wakeups).toHaveBeenCalledTimes(wakeupCount);
  });

  it('returns the repeat of a GET whose first try met a network drop', async () => {
    const { client } = await freshClient();
    stubFetch(new TypeError('Failed to fetch'), json({ success: true, data: [1] }));
    await expect(client.get('/api/mail/x')).resolves.toEqual({ success: true, data: [1] });
  });

  it('does not repeat a GET after an error reply of its repeat', async () => {
    const { client } = await freshClient();
    const { fetchMock } = stubFetch(new TypeError('down'), json({ success: false, message: 'Gone' }, 410));
    const { error } = await settle(client.get('/api/mail/x'));
    expect(error).toMatchObject({ message: 'Gone', statusCode: 410 });
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});

describe('replies outside 2xx', () => {
  it.each([
    ['error.message first', { success: false, message: 'outer', error: { message: 'inner', details: { code: 'x' } } }, 422, 'inner', { code: 'x' }],
    ['the reply message', { success: false, message: 'Mailbox not found' }, 404, 'Mailbox not found', undefined],
    ['a fixed text when neither is given', { success: false }, 500, 'Request failed', undefined],
  ])('%s', async (_label, body, status, message, details) => {
    const { client, ApiError } = await freshClient();
    stubFetch(json(body, status));
    const { error } = await settle(client.get('/api/mail/x'));
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ message, statusCode: status });
    expect((error as unknown as { details?: unknown }).details).toEqual(details);
  });

  it('returns a 2xx envelope whose success is false unchanged', async () => {
    const { client } = await freshClient();
    stubFetch(json({ success: false, message: 'nothing done' }));
    await expect(client.get('/api/mail/x')).resolves.toEqual({ success: false, message: 'nothing done' });
  });
});

describe('rate limit', () => {
  beforeEach(() => vi.useFakeTimers());

  it('shows one toast for three 429 replies within 5 s and fails each call with 429', async () => {
    const { client } = await freshClient();
    stubFetch(json({ success: false, message: 'Slow down' }, 429));
    const results = await Promise.all([1, 2, 3].map(() => settle(client.get('/api/mail/x'))));
    expect(results.map((r) => [r.error?.message, r.error?.statusCode])).toEqual([
      ['Slow down', 429], ['Slow down', 429], ['Slow down', 429],
    ]);
    expect(toastError).toHaveBeenCalledTimes(1);
    expect(toastError).toHaveBeenCalledWith('Too Many Requests', 'Slow down', 8000);

    await vi.advanceTimersByTimeAsync(4_999);
    await settle(client.get('/api/mail/x'));
    expect(toastError).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    await settle(client.get('/api/mail/x'));
    expect(toastError).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['a non-JSON body', text('rate limited', 429), 'Too Many Requests', 'Too many requests. Please try again later.'],
    ['an empty message', json({ success: false, message: '' }, 429), 'Too Many Requests', 'Too many requests. Please try again later.'],
    ['too many login attempts', json({ message: 'Too many login attempts, wait 10 minutes' }, 429), 'Rate Limit Exceeded', 'Too many login attempts, wait 10 minutes'],
    ['too many password resets', json({ message: 'Too many password reset requests' }, 429), 'Rate Limit Exceeded', 'Too many password reset requests'],
  ])('titles %s', async (_label, reply, title, message) => {
    const { client } = await freshClient();
    const { fetchMock } = stubFetch(reply);
    const { error } = await settle(client.get('/api/mail/x'));
    expect(error).toMatchObject({ message, statusCode: 429 });
    expect(toastError).toHaveBeenCalledWith(title, message, 8000);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('keeps the reason code of a 429 reply in the details', async () => {
    const { client } = await freshClient();
    stubFetch(json({ success: false, error: { message: 'AI request limit reached', details: { code: 'rate_limited' } } }, 429));
    const { error } = await settle(client.post('/api/mail/x', {}));
    expect(error).toMatchObject({ message: 'AI request limit reached', statusCode: 429, details: { code: 'rate_limited' } });
  });

  it('leaves the AI calls to report their own limit: no global toast', async () => {
    const { client } = await freshClient();
    stubFetch(json({ success: false, error: { message: 'AI request limit reached', details: { code: 'rate_limited' } } }, 429));
    const { error } = await settle(client.post('/api/mail/mailboxes/mb1/ai/draft-reply', {}));
    expect(error).toMatchObject({ message: 'AI request limit reached', statusCode: 429 });
    expect(toastError).not.toHaveBeenCalled();
  });
});

describe('request headers and body', () => {
  it('sends the stored token, CSRF token and language with a JSON body', async () => {
    localStorage.setItem('auth_token', 'tok-1');
    localStorage.setItem('csrf_token', 'csrf-1');
    localStorage.setItem('auth_user', JSON.stringify({ _id: 'u1', type: 'mailbox', language: 'de' }));
    const { client } = await freshClient();
    const { requests } = stubFetch(json({ success: true }));
    await client.put('/api/mail/y', { read: true });
    await client.get('/api/mail/y');
    expect(requests[0]).toMatchObject({
      url: 'http://svc.test/api/mail/y',
      method: 'PUT',
      headers: { Authorization: 'Bearer tok-1', 'X-CSRF-Token': 'csrf-1', 'Accept-Language': 'de', 'Content-Type': 'application/json' },
      body: '{"read":true}',
    });
    expect(requests[1].headers).toEqual({ Authorization: 'Bearer tok-1', 'Accept-Language': 'de' });
  });

  it('sends nothing it does not hold, and form data unchanged without a content type', async () => {
    const { client } = await freshClient();
    const { requests } = stubFetch(json({ success: true }));
    const form = new FormData();
    form.append('file', new File(['abc'], 'a.txt'));
    await client.post('/api/mail/z', form);
    await client.delete('/api/mail/z');
    expect(requests[0].headers).toEqual({});
    expect(requests[0].body).toBe(form);
    expect(requests[1]).toMatchObject({ method: 'DELETE', headers: {}, body: undefined });
  });
});
