import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { KEY_LIFETIME_MS } from './idempotency';
import { startTestService, type TestClient } from './test-client';

let client: TestClient;
let demo: { token: string; mailboxId: string };

beforeAll(async () => {
  client = await startTestService();
});
afterAll(async () => {
  await client.service.close();
});
beforeEach(async () => {
  client.service.reset();
  demo = await client.login(0);
});

const contactsPath = () => `/api/mail/mailboxes/${demo.mailboxId}/contacts`;
const ada = { firstName: 'Ada', lastName: 'Keyed', email: 'ada.keyed@example.test', company: '', phone: '' };

function createContact(key: string | undefined, body: object = ada) {
  return client.call<{ contact: { _id: string } }>('POST', contactsPath(), {
    token: demo.token, body, headers: key === undefined ? {} : { 'Idempotency-Key': key },
  });
}

async function contactsNamed(lastName: string): Promise<number> {
  const r = await client.call<{ contacts: { lastName: string }[] }>('GET', contactsPath(), { token: demo.token });
  return r.body.data!.contacts.filter((c) => c.lastName === lastName).length;
}

describe('Idempotency-Key on creates', () => {
  it('answers a repeat of the same keyed request with the first record instead of making another', async () => {
    const first = await createContact('k-1');
    const again = await createContact('k-1');
    expect(first.status).toBe(201);
    expect(again.status).toBe(201);
    expect(again.body).toEqual(first.body);
    expect(again.headers.get('idempotent-replayed')).toBe('true');
    expect(await contactsNamed('Keyed')).toBe(1);
  });

  it.each([
    ['another body', { ...ada, phone: '+1 555' }, undefined],
    ['another path', ada, '/api/mail/mailboxes/mbx0001/labels'],
  ])('refuses the key with %s (422 with a reason) and makes nothing', async (_name, body, path) => {
    await createContact('k-2');
    const other = path
      ? await client.call('POST', path, { token: demo.token, body, headers: { 'Idempotency-Key': 'k-2' } })
      : await createContact('k-2', body);
    expect(other.status).toBe(422);
    expect(other.body.error!.message).toMatch(/already used for a different request/);
    expect(await contactsNamed('Keyed')).toBe(1);
  });

  it('forgets a key after a day: the same request then makes a new record', async () => {
    await createContact('k-3');
    client.service.clockOffsetMs += KEY_LIFETIME_MS + 1000;
    demo = await client.login(0);
    const later = await createContact('k-3');
    expect(later.status).toBe(201);
    expect(later.headers.get('idempotent-replayed')).toBeNull();
    expect(await contactsNamed('Keyed')).toBe(2);
  });

  it('keeps keys apart per user, and without a key every request creates', async () => {
    const alex = await client.login(1);
    const mine = await createContact('shared');
    const theirs = await client.call<{ contact: { _id: string } }>('POST', `/api/mail/mailboxes/${alex.mailboxId}/contacts`, {
      token: alex.token, body: ada, headers: { 'Idempotency-Key': 'shared' },
    });
    expect(theirs.status).toBe(201);
    expect(theirs.body.data!.contact._id).not.toBe(mine.body.data!.contact._id);
    await createContact(undefined);
    await createContact(undefined);
    expect(await contactsNamed('Keyed')).toBe(3);
  });

  it('keeps no failure: a refused request leaves the key free for the corrected one', async () => {
    const path = `/api/mail/mailboxes/${demo.mailboxId}/folders`;
    const headers = { 'Idempotency-Key': 'k-4' };
    const refused = await client.call('POST', path, { token: demo.token, body: { name: '' }, headers });
    expect(refused.status).toBe(400);
    const made = await client.call('POST', path, { token: demo.token, body: { name: 'Keyed folder' }, headers });
    expect(made.status).toBe(201);
    const replayed = await client.call('POST', path, { token: demo.token, body: { name: 'Keyed folder' }, headers });
    expect(replayed.status).toBe(201);
    expect(replayed.body).toEqual(made.body);
  });

  it('refuses an empty or overlong key', async () => {
    for (const key of ['', 'k'.repeat(256)]) {
      const r = await createContact(key);
      expect(r.status).toBe(400);
    }
    expect(await contactsNamed('Keyed')).toBe(0);
  });
});

describe('the lost fault', () => {
  it('carries the request out and answers a gateway\'s 504; the retry with the key gets the record made', async () => {
    client.service.addFault({ kind: 'gateway-lost', method: 'POST', path: '/contacts' });
    const lost = await fetch(client.origin + contactsPath(), {
      method: 'POST',
      headers: { Authorization: `Bearer ${demo.token}`, 'Content-Type': 'application/json', 'Idempotency-Key': 'k-5' },
      body: JSON.stringify(ada),
    });
    expect(lost.status).toBe(504);
    expect(await lost.text()).toContain('Gateway Timeout');
    expect(await contactsNamed('Keyed')).toBe(1);
    expect(client.service.log.list().findLast((e) => e.method === 'POST' && e.path.endsWith('/contacts'))?.fault).toBe('gateway-lost');
    const retry = await createContact('k-5');
    expect(retry.status).toBe(201);
    expect(retry.headers.get('idempotent-replayed')).toBe('true');
    expect(await contactsNamed('Keyed')).toBe(1);
  });
});
