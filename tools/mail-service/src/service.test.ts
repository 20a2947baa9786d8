import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { DEMO_ACCOUNTS } from './fixture';
import { startTestService, type TestClient } from './test-client';

let client: TestClient;
let demo: { token: string; mailboxId: string };
let alex: { token: string; mailboxId: string };
const TEAM_MAILBOX = 'mbx0003';

beforeAll(async () => {
  client = await startTestService();
});
afterAll(async () => {
  await client.service.close();
});
beforeEach(async () => {
  client.service.reset();
  demo = await client.login(0);
  alex = await client.login(1);
});

const M = () => `/api/mail/mailboxes/${demo.mailboxId}`;
type ApiMessage = { id: string; subject: string; date: string; folder: string; isRead: boolean; from: string; labelSlugs: string[]; threadId: string };

async function firstInbox(): Promise<ApiMessage> {
  const r = await client.call<{ messages: ApiMessage[] }>('GET', `${M()}/messages?folder=INBOX&perPage=1`, { token: demo.token });
  return r.body.data!.messages[0];
}

describe('sign-in', () => {
  it('issues a three-part token whose middle part names the user', async () => {
    const r = await client.call<{ token: string; mailbox: { _id: string; displayName: string; domainId: string } }>('POST', '/api/mail/auth/login', {
      body: { email: 'Demo@Velmora.test', password: DEMO_ACCOUNTS[0].password },
    });
    expect(r.status).toBe(200);
    const parts = r.body.data!.token.split('.');
    expect(parts).toHaveLength(3);
    const claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString());
    expect(typeof claims.userId).toBe('string');
    expect(r.body.data!.mailbox).toMatchObject({ _id: 'mbx0001', displayName: 'Dana Demo', domainId: 'dom0001' });
  });

  it('refuses a wrong password with the envelope and never logs the password', async () => {
    const r = await client.call('POST', '/api/mail/auth/login', { body: { email: DEMO_ACCOUNTS[0].email, password: 'nope' } });
    expect(r.status).toBe(401);
    expect(r.body).toMatchObject({ success: false, error: { message: 'Invalid email or password' } });
    const logged = client.service.log.list().filter((e) => e.path === '/api/mail/auth/login');
    expect(JSON.stringify(logged)).not.toContain(DEMO_ACCOUNTS[0].password);
    expect(JSON.stringify(logged)).not.toContain('"nope"');
  });

  it('answers 429 with a login-attempt message after repeated failures', async () => {
    for (let i = 0; i < 10; i++) await client.call('POST', '/api/mail/auth/login', { body: { email: 'alex@velmora.test', password: 'wrong' } });
    const r = await client.call('POST', '/api/mail/auth/login', { body: { email: 'alex@velmora.test', password: DEMO_ACCOUNTS[1].password } });
    expect(r.status).toBe(429);
    expect(r.body.error!.message).toContain('login attempt');
  });
});

describe('token and mailbox checks', () => {
  it.each([
    ['no header', () => undefined, 401, 'Invalid token'],
    ['garbage', () => 'not-a-token', 401, 'Invalid token'],
    ['forged signature', () => demo.token.replace(/\.[^.]+$/, '.AAAA'), 401, 'Invalid token'],
    ['a payload swapped for another user', () => {
      const [h, , s] = demo.token.split('.');
      return `${h}.${alex.token.split('.')[1]}.${s}`;
    }, 401, 'Invalid token'],
  ])('%s answers %i %s', async (_name, token, status, message) => {
    const r = await client.call('GET', `${M()}/folders`, { token: token() });
    expect(r.status).toBe(status);
    expect(r.body.error!.message).toBe(message);
  });

  it('answers "Token expired" once the token has run out', async () => {
    client.service.clockOffsetMs = 25 * 3600 * 1000;
    const r = await client.call('GET', `${M()}/folders`, { token: demo.token });
    expect(r.status).toBe(401);
    expect(r.body.error!.message).toBe('Token expired');
  });

  it('lets a user reach only the own and delegated mailboxes', async () => {
    expect((await client.call('GET', `/api/mail/mailboxes/${alex.mailboxId}/folders`, { token: demo.token })).status).toBe(403);
    expect((await client.call('GET', `/api/mail/mailboxes/${TEAM_MAILBOX}/folders`, { token: demo.token })).status).toBe(200);
    expect((await client.call('GET', `/api/mail/mailboxes/${TEAM_MAILBOX}/folders`, { token: alex.token })).status).toBe(403);
    const delegated = await client.call<{ delegatedMailboxes: { fullAddress: string; mailboxId: string; delegateId: string }[] }>('GET', '/api/mail/me/delegated-mailboxes', { token: demo.token });
    expect(delegated.body.data!.delegatedMailboxes).toEqual([expect.objectContaining({ fullAddress: 'team@velmora.test', mailboxId: TEAM_MAILBOX, delegateId: 'dlg0001' })]);
  });

  it('closes a delegated mailbox once the delegation is revoked', async () => {
    const team = await client.login(2);
    expect((await client.call('POST', '/api/mail/delegates/dlg0001/revoke', { token: team.token })).status).toBe(200);
    expect((await client.call('GET', `/api/mail/mailboxes/${TEAM_MAILBOX}/folders`, { token: demo.token })).status).toBe(403);
  });
});

describe('CORS', () => {
  it.each(['velmora://localhost', 'http://127.0.0.1:4173'])('answers the preflight of %s', async (origin) => {
    const res = await fetch(`${client.origin}${M()}/messages/x/read`, {
      method: 'OPTIONS',
      headers: { Origin: origin, 'Access-Control-Request-Method': 'PUT', 'Access-Control-Request-Headers': 'authorization,content-type,x-csrf-token' },
    });
    expect(res.status).toBe(204);
    expect(res.headers.get('access-control-allow-origin')).toBe(origin);
    for (const h of ['Authorization', 'Content-Type', 'X-CSRF-Token', 'Accept-Language']) expect(res.headers.get('access-control-allow-headers')).toContain(h);
    for (const m of ['PUT', 'PATCH', 'DELETE']) expect(res.headers.get('access-control-allow-methods')).toContain(m);
  });

  it('exposes Content-Disposition to allowed origins and allows nothing to foreign ones', async () => {
    const own = await client.call('GET', '/api/mail/health', { headers: { Origin: 'velmora://localhost' } });
    expect(own.headers.get('access-control-expose-headers')).toContain('Content-Disposition');
    const foreign = await client.call('GET', '/api/mail/health', { headers: { Origin: 'https://evil.example' } });
    expect(foreign.headers.get('access-control-allow-origin')).toBeNull();
  });
});

describe('folders and paging', () => {
  it('lists the standard and custom folders with counts', async () => {
    const r = await client.call<{ folders: { name: string; totalCount: number; unreadCount: number }[] }>('GET', `${M()}/folders`, { token: demo.token });
    const names = r.body.data!.folders.map((f) => f.name);
    expect(names).toEqual(['INBOX', 'Sent', 'Drafts', 'Junk', 'Trash', 'Archive', 'Projects', 'Client Work']);
    const inbox = r.body.data!.folders[0];
    expect(inbox.totalCount).toBeGreaterThan(100);
    expect(inbox.unreadCount).toBeGreaterThan(0);
  });

  it('pages newest first without gaps or overlaps and reports the total', async () => {
    const page = async (n: number) =>
      (await client.call<{ messages: ApiMessage[]; pagination: { total: number } }>('GET', `${M()}/messages?folder=INBOX&page=${n}&perPage=50`, { token: demo.token })).body.data!;
    const all: ApiMessage[] = [];
    const first = await page(1);
    for (let n = 1; n <= Math.ceil(first.pagination.total / 50); n++) all.push(...(await page(n)).messages);
    expect(all).toHaveLength(first.pagination.total);
    expect(new Set(all.map((m) => m.id)).size).toBe(all.length);
    const dates = all.map((m) => Date.parse(m.date));
    expect([...dates].sort((a, b) => b - a)).toEqual(dates);
    expect((await page(999)).messages).toEqual([]);
  });

  it.each([
    ['client-work', 'Client Work'],
    ['Client Work', 'Client Work'],
    ['spam', 'Junk'],
    ['inbox', 'INBOX'],
  ])('resolves the folder %s to %s', async (asked, name) => {
    const r = await client.call<{ folder: string }>('GET', `${M()}/messages?folder=${encodeURIComponent(asked)}`, { token: demo.token });
    expect(r.body.data!.folder).toBe(name);
  });

  it('lists starred and snoozed mail across folders', async () => {
    const msg = await firstInbox();
    const id = encodeURIComponent(msg.id);
    await client.call('PUT', `${M()}/messages/${id}/star`, { token: demo.token, body: { starred: true } });
    const starred = await client.call<{ messages: ApiMessage[] }>('GET', `${M()}/messages?folder=starred&perPage=500`, { token: demo.token });
    expect(starred.body.data!.messages.map((m) => m.id)).toContain(msg.id);
    expect(starred.body.data!.messages.every((m) => (m as unknown as { isStarred: boolean }).isStarred && m.folder !== 'Trash' && m.folder !== 'Junk')).toBe(true);
    await client.call('POST', `${M()}/messages/${id}/snooze`, { token: demo.token, body: { awakenAtIso: new Date(Date.now() + 3_600_000).toISOString() } });
    const snoozed = await client.call<{ messages: ApiMessage[] }>('GET', `${M()}/messages?folder=snoozed`, { token: demo.token });
    expect(snoozed.body.data!.messages.map((m) => m.id)).toEqual([msg.id]);
  });

  it.each([
    ['folder=Nowhere', 404],
    ['page=0', 400],
    ['perPage=abc', 400],
  ])('refuses %s with %i', async (query, status) => {
    const r = await client.call('GET', `${M()}/messages?${query}`, { token: demo.token });
    expect(r.status).toBe(status);
    expect(r.body.success).toBe(false);
  });

  it('creates, renames and deletes a custom folder, keeping its mail in the Trash', async () => {
    const msg = await firstInbox();
    expect((await client.call('POST', `${M()}/folders`, { token: demo.token, body: { name: 'Receipts 2026' } })).status).toBe(201);
    expect((await client.call('POST', `${M()}/folders`, { token: demo.token, body: { name: 'receipts 2026' } })).status).toBe(409);
    await client.call('PUT', `${M()}/messages/${encodeURIComponent(msg.id)}/move`, { token: demo.token, body: { folder: 'Receipts 2026' } });
    expect((await client.call('PUT', `${M()}/folders/${encodeURIComponent('Receipts 2026')}`, { token: demo.token, body: { name: 'Bills' } })).status).toBe(200);
    expect((await client.call('PUT', `${M()}/folders/INBOX`, { token: demo.token, body: { name: 'Other' } })).status).toBe(400);
    expect((await client.call('DELETE', `${M()}/folders/Bills`, { token: demo.token })).status).toBe(200);
    const trash = await client.call<{ messages: ApiMessage[] }>('GET', `${M()}/messages?folder=Trash&perPage=500`, { token: demo.token });
    expect(trash.body.data!.messages.map((m) => m.subject)).toContain(msg.subject);
  });
});

describe('message actions', () => {
  it('opening a message marks it read unless peeking, and the new file name still resolves from the old one', async () => {
    const unread = (await client.call<{ messages: ApiMessage[] }>('GET', `${M()}/messages?folder=INBOX&perPage=200`, { token: demo.token })).body.data!.messages.find((m) => !m.isRead)!;
    const peek = await client.call<{ message: { isRead: boolean; html: string; text: string } }>('GET', `${M()}/message?id=${encodeURIComponent(unread.id)}&peek=1`, { token: demo.token });
    expect(peek.body.data!.message.isRead).toBe(false);
    expect(peek.body.data!.message.text.length).toBeGreaterThan(0);
    const read = await client.call<{ newFilename?: string }>('PUT', `${M()}/messages/${encodeURIComponent(unread.id)}/read`, { token: demo.token, body: { read: true, folder: 'INBOX' } });
    expect(read.body.data!.newFilename).toBeDefined();
    expect(read.body.data!.newFilename).not.toBe(unread.id);
    const again = await client.call<{ newFilename?: string }>('PUT', `${M()}/messages/${encodeURIComponent(unread.id)}/read`, { token: demo.token, body: { read: true } });
    expect(again.status).toBe(200);
    expect(again.body.data!.newFilename).toBeUndefined();
  });

  it('moves a message, and refuses a source folder it is not in', async () => {
    const msg = await firstInbox();
    const path = `${M()}/messages/${encodeURIComponent(msg.id)}/move`;
    expect((await client.call('PUT', path, { token: demo.token, body: { folder: 'Archive', sourceFolder: 'Sent' } })).status).toBe(404);
    const r = await client.call('PUT', path, { token: demo.token, body: { folder: 'Archive', sourceFolder: 'INBOX' } });
    expect(r.status).toBe(200);
    expect((await firstInbox()).id).not.toBe(msg.id);
    expect((await client.call('PUT', path, { token: demo.token, body: { folder: 'Nowhere' } })).status).toBe(404);
  });

  it('deletes to the Trash first and for good from there', async () => {
    const msg = await firstInbox();
    const path = `${M()}/messages/${encodeURIComponent(msg.id)}`;
    expect((await client.call('DELETE', path, { token: demo.token })).body.data).toMatchObject({ permanent: false });
    expect((await client.call('DELETE', `${path}?folder=Trash`, { token: demo.token })).body.data).toMatchObject({ permanent: true });
    expect((await client.call('GET', `${M()}/message?id=${encodeURIComponent(msg.id)}`, { token: demo.token })).status).toBe(404);
  });

  it('snoozes a message out of its folder until it wakes, unread', async () => {
    const msg = await firstInbox();
    const awake = new Date(Date.now() + 3_600_000).toISOString();
    expect((await client.call('POST', `${M()}/messages/${encodeURIComponent(msg.id)}/snooze`, { token: demo.token, body: { awakenAtIso: awake, folder: 'INBOX' } })).status).toBe(200);
    expect((await firstInbox()).id).not.toBe(msg.id);
    client.service.clockOffsetMs = 2 * 3_600_000;
    const woken = await firstInbox();
    expect(woken.subject).toBe(msg.subject);
    expect(woken.isRead).toBe(false);
    const past = await client.call('POST', `${M()}/messages/${encodeURIComponent(msg.id)}/snooze`, { token: demo.token, body: { awakenAtIso: '2020-01-01T00:00:00Z' } });
    expect(past.status).toBe(400);
  });

  it('applies and removes labels, refusing unknown ones', async () => {
    const msg = await firstInbox();
    const base = `${M()}/messages/${encodeURIComponent(msg.id)}/labels`;
    expect((await client.call('POST', base, { token: demo.token, body: { slug: 'finance' } })).status).toBe(200);
    expect((await firstInbox()).labelSlugs).toContain('finance');
    expect((await client.call('POST', base, { token: demo.token, body: { slug: 'no-such-label' } })).status).toBe(404);
    await client.call('DELETE', `${base}/finance`, { token: demo.token });
    expect((await firstInbox()).labelSlugs).not.toContain('finance');
  });
});

describe('change feed', () => {
  it('gives a state first, then the changes since it, then nothing', async () => {
    const first = await client.call<{ state: string }>('GET', `${M()}/changes`, { token: demo.token });
    const state = first.body.data!.state;
    expect(state).toMatch(/^\d+$/);
    const msg = await firstInbox();
    const read = await client.call<{ newFilename?: string }>('PUT', `${M()}/messages/${encodeURIComponent(msg.id)}/read`, { token: demo.token, body: { read: !msg.isRead } });
    const other = (await client.call<{ messages: ApiMessage[] }>('GET', `${M()}/messages?folder=Archive&perPage=1`, { token: demo.token })).body.data!.messages[0];
    await client.call('DELETE', `${M()}/messages/${encodeURIComponent(other.id)}`, { token: demo.token });
    const changes = await client.call<{ newState: string; created: string[]; updated: string[]; destroyed: string[]; resync: boolean; hasMoreChanges: boolean }>(
      'GET', `${M()}/changes?since=${state}`, { token: demo.token });
    const d = changes.body.data!;
    expect(d.resync).toBe(false);
    expect(d.updated).toEqual(expect.arrayContaining([read.body.data!.newFilename ?? msg.id]));
    expect(d.destroyed).toEqual([]);
    expect(d.updated).toContain(other.id);
    expect(d.hasMoreChanges).toBe(false);
    const quiet = await client.call<{ created: string[]; updated: string[]; destroyed: string[]; newState: string }>('GET', `${M()}/changes?since=${d.newState}`, { token: demo.token });
    expect(quiet.body.data).toMatchObject({ created: [], updated: [], destroyed: [], newState: d.newState });
  });

  it.each(['bogus', '999999'])('asks for a resync from the unknown state %s', async (since) => {
    const r = await client.call<{ resync: boolean }>('GET', `${M()}/changes?since=${since}`, { token: demo.token });
    expect(r.body.data!.resync).toBe(true);
  });
});
