import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CreateKey } from './create-key';
import { json, stubFetch, type Reply } from './fetch-stub';
import { MailApiService } from './mail-api-service';

vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: vi.fn() }) }));

const made = json({ success: true, data: { contact: { _id: 'c1' } } }, 201);
const lost = new TypeError('Failed to fetch');
let api: MailApiService;

beforeEach(() => {
  localStorage.clear();
  api = new MailApiService('http://svc.test');
});
afterEach(() => vi.unstubAllGlobals());

/** Two attempts of one create under one key; the keys the service saw. */
async function twoAttempts(first: Reply, key = new CreateKey()): Promise<[string, string]> {
  const { requests } = stubFetch(first, made);
  await api.createContact('mb1', { email: 'a@x.test' }, key).catch(() => undefined);
  await api.createContact('mb1', { email: 'a@x.test' }, key);
  return [requests[0].headers['Idempotency-Key'], requests[1].headers['Idempotency-Key']];
}

describe('the key of a create across attempts', () => {
  it.each([
    ['no answer came (the connection broke)', lost, 'same'],
    ['the service is still carrying the first out (409)', json({ success: false, message: 'busy' }, 409), 'same'],
    ['the service refused (400)', json({ success: false, message: 'Email is required' }, 400), 'new'],
    ['the service refused in a 2xx envelope', json({ success: false }), 'new'],
    ['the service made the record', made, 'new'],
  ])('after "%s" the next attempt sends the %s key', async (_when, first, expected) => {
    const [a, b] = await twoAttempts(first);
    expect(a).toBeTruthy();
    if (expected === 'same') expect(b).toBe(a);
    else expect(b).not.toBe(a);
  });

  it('tells an unknown outcome apart while it lasts, and a confirmed retry settles it', async () => {
    const key = new CreateKey();
    stubFetch(lost);
    await expect(api.createContact('mb1', {}, key)).rejects.toMatchObject({ outcome: 'unknown' });
    expect(key.unconfirmed).toBe(true);
    expect(key.unsettled).toBe(true);
    stubFetch(made);
    await api.createContact('mb1', {}, key);
    expect(key.unconfirmed).toBe(false);
    expect(key.unsettled).toBe(false);
  });

  it('holds an attempt on its way as unsettled, so the typed values are not thrown away under it', async () => {
    const key = new CreateKey();
    let answer!: (r: Response) => void;
    stubFetch(() => new Promise<Response>((resolve) => (answer = resolve)));
    const attempt = api.createContact('mb1', {}, key);
    await vi.waitFor(() => expect(answer).toBeDefined());
    expect(key.unsettled).toBe(true);
    expect(key.unconfirmed).toBe(false);
    answer(made.clone());
    await attempt;
    expect(key.unsettled).toBe(false);
  });

  it('tells a key refused for other values (the form changed after a lost answer) in words, and starts a new key', async () => {
    const key = new CreateKey();
    const reused = json({ success: false, message: 'This Idempotency-Key was already used for a different request', error: { message: 'x', details: { field: 'Idempotency-Key' } } }, 422);
    const { requests } = stubFetch(lost, reused, made);
    await api.createContact('mb1', { email: 'a@x.test' }, key).catch(() => undefined);
    await expect(api.createContact('mb1', { email: 'b@x.test' }, key)).rejects.toMatchObject({
      statusCode: 422,
      message: 'This was sent before with other values and may already be saved as first sent. Look before you add it again.',
    });
    await api.createContact('mb1', { email: 'b@x.test' }, key);
    expect(requests[1].headers['Idempotency-Key']).toBe(requests[0].headers['Idempotency-Key']);
    expect(requests[2].headers['Idempotency-Key']).not.toBe(requests[1].headers['Idempotency-Key']);
  });

  it('gives a create the user gave up a new key', async () => {
    const key = new CreateKey();
    const { requests } = stubFetch(lost, made);
    await api.createContact('mb1', {}, key).catch(() => undefined);
    key.forget();
    await api.createContact('mb1', {}, key);
    expect(requests[1].headers['Idempotency-Key']).not.toBe(requests[0].headers['Idempotency-Key']);
  });

  it('sends a derived key every time, also after the service confirmed', async () => {
    const [a, b] = await twoAttempts(made, new CreateKey('invite:mb1:uid-7'));
    expect([a, b]).toEqual(['invite:mb1:uid-7', 'invite:mb1:uid-7']);
  });

  it('makes a UUID without randomUUID (pages outside a secure context)', async () => {
    vi.stubGlobal('crypto', { getRandomValues: (bytes: Uint8Array) => bytes.fill(0xab) });
    const [a] = await twoAttempts(made);
    expect(a).toBe('abababab-abab-4bab-abab-abababababab');
  });
});
