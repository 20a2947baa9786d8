import { request } from 'node:http';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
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
  client.service.faults.clear();
  demo = await client.login(0);
});

const M = '/api/mail/mailboxes/mbx0001';
type Call = [string, string, string, unknown?, string?];

describe('one call of every endpoint group answers the envelope with data', () => {
  const calls: Call[] = [
    ['mailbox', 'GET', M, undefined, 'mailbox'],
    ['mailbox update', 'PUT', M, { displayName: 'Dana D.' }, 'mailbox'],
    ['quota', 'GET', `${M}/quota`, undefined, 'usedPercent'],
    ['labels', 'GET', `${M}/labels`, undefined, 'labels'],
    ['label create', 'POST', `${M}/labels`, { displayName: 'Receipts', color: '#0b8043' }, 'label'],
    ['label update', 'PUT', `${M}/labels/mbx0001-lbl2`, { displayName: 'Job' }, 'label'],
    ['contacts', 'GET', `${M}/contacts`, undefined, 'contacts'],
    ['contact create', 'POST', `${M}/contacts`, { firstName: 'Ina', lastName: 'Roth', email: 'ina@x.example' }, 'contact'],
    ['contact update', 'PUT', '/api/mail/contacts/mbx0001-ct1', { company: 'Northwind' }, 'contact'],
    ['autocomplete', 'GET', `${M}/contacts/autocomplete?q=mira&limit=5`, undefined, 'contacts'],
    ['calendars', 'GET', `${M}/calendars`, undefined, 'calendars'],
    ['events', 'GET', `${M}/calendars/mbx0001-cal-work/events?rangeStart=2026-02-25T00:00:00Z&rangeEnd=2026-03-09T00:00:00Z`, undefined, 'events'],
    ['event create', 'POST', `${M}/calendars/mbx0001-cal-work/events`, { title: 'Call', start: '2026-03-04T10:00:00', durationMinutes: 30, isAllDay: false, timeZone: 'Europe/Berlin', participants: [{ email: 'alex@velmora.test' }], sendInvites: true }, 'invites'],
    ['event update', 'PATCH', `${M}/calendars/mbx0001-cal-work/events/mbx0001-ev1`, { title: 'Standup (moved)' }, 'event'],
    ['rsvp', 'POST', `${M}/calendar-rsvp`, { uid: 'u1@x', summary: 'Review', organizerEmail: 'mira@northwind.example', partstat: 'ACCEPTED' }, 'partstat'],
    ['filters', 'GET', `${M}/filters`, undefined, 'filters'],
    ['filter create', 'POST', `${M}/filters`, { conditions: [{ field: 'from', operator: 'contains', value: 'boss' }], actions: [{ type: 'star' }] }, 'filter'],
    ['blocklist', 'GET', `${M}/blocklist`, undefined, 'blockedEmails'],
    ['block', 'POST', `${M}/blocklist`, { blockType: 'domain', value: 'spam.example' }, 'block'],
    ['forwarding', 'GET', `${M}/forwarding`, undefined, 'forwarding'],
    ['vacation', 'GET', `${M}/vacation`, undefined, 'vacation'],
    ['vacation update', 'PUT', `${M}/vacation`, { isEnabled: true, fromDate: '2026-03-10T00:00:00Z', toDate: '2026-03-20T00:00:00Z', subject: 'Away', textBody: 'Back soon', htmlBody: '', contactsOnly: false, orgOnly: false }, 'vacation'],
    ['remote accounts', 'GET', `${M}/remote-accounts`, undefined, 'accounts'],
    ['settings', 'GET', `${M}/settings`, undefined, 'settings'],
    ['identities', 'GET', `${M}/identities`, undefined, 'identities'],
    ['sieve', 'GET', `${M}/sieve`, undefined, 'content'],
    ['sieve update', 'PUT', `${M}/sieve`, { content: 'keep;' }, 'content'],
    ['masked aliases', 'GET', `${M}/masked-aliases`, undefined, 'aliases'],
    ['masked alias create', 'POST', `${M}/masked-aliases`, { label: '' }, 'address'],
    ['masked alias update', 'PUT', `${M}/masked-aliases/mbx0001-al1`, { active: false }, 'alias'],
    ['delegates', 'GET', `${M}/delegates`, undefined, 'delegates'],
    ['delegate add', 'POST', `${M}/delegates`, { delegateEmail: 'alex@velmora.test', permissions: { read: true, send: false, delete: false, manageLabels: false } }, 'delegate'],
    ['templates', 'GET', `${M}/templates`, undefined, 'templates'],
    ['submissions', 'GET', `${M}/submissions`, undefined, 'submissions'],
    ['read receipt', 'POST', `${M}/mdn/send`, { originalMessageId: '<a@x>', dispositionNotificationTo: 'mira@northwind.example', originalSubject: 'Hi' }, 'id'],
    ['ai config', 'GET', '/api/mail/ai/config', undefined, 'enabled'],
    ['ai usage', 'GET', '/api/mail/ai/usage', undefined, 'limit'],
    ['ai draft', 'POST', `${M}/ai/draft-reply`, { messageId: 'x', folder: 'INBOX', targetLanguage: 'auto', tone: 'neutral' }, 'draft'],
    ['ai translate', 'POST', `${M}/ai/translate`, { text: 'Hallo', targetLanguage: 'en' }, 'translated'],
    ['ai detect', 'POST', `${M}/ai/detect-language`, { text: 'Hello' }, 'language'],
    ['ai summarize', 'POST', `${M}/ai/summarize`, { text: 'One. Two.' }, 'summary'],
    ['ai tone', 'POST', `${M}/ai/adjust-tone`, { text: 'Hi', tone: 'formal' }, 'result'],
    ['push register', 'POST', `${M}/push-devices`, { token: 'dev1', platform: 'android', appVersion: '1.0.0' }, undefined],
    ['password change', 'POST', '/api/mail/auth/change-password', { currentPassword: 'velmora-demo-2026', newPassword: 'a-new-password' }, undefined],
  ];

  it.each(calls)('%s: %s %s', async (_name, method, path, body, key) => {
    const r = await client.call(method, path, { token: demo.token, body });
    expect(r.status, JSON.stringify(r.body)).toBeLessThan(300);
    expect(r.body.success).toBe(true);
    expect(r.body.data).toBeDefined();
    if (key) expect(r.body.data).toHaveProperty(key);
  });

  it.each<Call>([
    ['label', 'DELETE', `${M}/labels/mbx0001-lbl3`],
    ['contact', 'DELETE', '/api/mail/contacts/mbx0001-ct2'],
    ['event', 'DELETE', `${M}/calendars/mbx0001-cal-work/events/mbx0001-ev2`],
    ['filter', 'DELETE', '/api/mail/filters/mbx0001-flt1'],
    ['block', 'DELETE', '/api/mail/blocklist/mbx0001-blk1'],
    ['masked alias', 'DELETE', `${M}/masked-aliases/mbx0001-al1`],
    ['forwarding', 'DELETE', `${M}/forwarding`],
  ])('deletes a %s once, then answers 404', async (_name, method, path) => {
    const first = await client.call(method, path, { token: demo.token });
    expect(first.status).toBe(200);
    expect(first.body.message).toBeTruthy();
    if (!path.endsWith('/forwarding')) expect((await client.call(method, path, { token: demo.token })).status).toBe(404);
  });
});

describe('resources with their own rules', () => {
  it('limits a delegate to the permissions of the delegation', async () => {
    const team = '/api/mail/mailboxes/mbx0003';
    // demo may read, send and delete in the team mailbox, but not manage its labels.
    expect((await client.call('POST', `${team}/labels`, { token: demo.token, body: { displayName: 'Ops' } })).status).toBe(403);
    expect((await client.call('POST', `${team}/send`, { token: demo.token, body: { to: 'x@example.com', text: 'hi' } })).status).toBe(200);
    await client.call('POST', `${M}/delegates`, { token: demo.token, body: { delegateEmail: 'alex@velmora.test', permissions: { read: true } } });
    const alex = await client.login(1);
    expect((await client.call('GET', `${M}/folders`, { token: alex.token })).status).toBe(200);
    expect((await client.call('POST', `${M}/send`, { token: alex.token, body: { to: 'x@example.com', text: 'hi' } })).status).toBe(403);
    const first = (await client.call<{ messages: { id: string }[] }>('GET', `${M}/messages?perPage=1`, { token: alex.token })).body.data!.messages[0];
    expect((await client.call('DELETE', `${M}/messages/${encodeURIComponent(first.id)}`, { token: alex.token })).status).toBe(403);
    expect((await client.call('POST', `${M}/delegates`, { token: alex.token, body: { delegateEmail: 'team@velmora.test' } })).status).toBe(403);
  });

  it.each([
    ['an unknown parent', { parentSlug: 'nope' }],
    ['itself as parent', { parentSlug: 'work' }],
  ])('refuses a label update with %s', async (_name, patch) => {
    const r = await client.call('PUT', `${M}/labels/mbx0001-lbl2`, { token: demo.token, body: patch });
    expect(r.status).toBe(400);
  });

  it('refuses nesting a label below its own child', async () => {
    await client.call('PUT', `${M}/labels/mbx0001-lbl3`, { token: demo.token, body: { parentSlug: 'work' } });
    expect((await client.call('PUT', `${M}/labels/mbx0001-lbl2`, { token: demo.token, body: { parentSlug: 'personal' } })).status).toBe(400);
  });

  it('keeps the device-local part of the settings out of the stored record', async () => {
    await client.call('PUT', `${M}/settings`, { token: demo.token, body: { density: 'compact', offline: { enabled: true } } });
    const s = await client.call<{ settings: Record<string, unknown> }>('GET', `${M}/settings`, { token: demo.token });
    expect(s.body.data!.settings).toMatchObject({ density: 'compact' });
    expect(s.body.data!.settings).not.toHaveProperty('offline');
  });

  it('verifies forwarding only with the right code', async () => {
    await client.call('POST', `${M}/forwarding/request`, { token: demo.token, body: { address: 'me@elsewhere.example', disposition: 'keep' } });
    const pending = await client.call<{ pending: Record<string, unknown>[] }>('GET', `${M}/forwarding`, { token: demo.token });
    expect(pending.body.data!.pending).toEqual([expect.objectContaining({ address: 'me@elsewhere.example' })]);
    expect(pending.body.data!.pending[0]).not.toHaveProperty('code');
    expect((await client.call('POST', `${M}/forwarding/verify`, { token: demo.token, body: { address: 'me@elsewhere.example', code: '000000' } })).status).toBe(400);
    const codes = (await (await fetch(`${client.origin}/__control/forwarding-codes`)).json()).data.codes as { address: string; code: string }[];
    const code = codes.find((c) => c.address === 'me@elsewhere.example')!.code;
    expect(code).toMatch(/^\d{6}$/);
    const ok = await client.call('POST', `${M}/forwarding/verify`, { token: demo.token, body: { address: 'me@elsewhere.example', code } });
    expect(ok.body.data).toMatchObject({ forwarding: { enabled: true, address: 'me@elsewhere.example' } });
  });

  it('takes the four dispositions of the local copy and withdraws a pending request when forwarding is turned off', async () => {
    for (const disposition of ['keep', 'mark_read', 'archive', 'delete']) {
      const reply = await client.call('POST', `${M}/forwarding/request`, { token: demo.token, body: { address: `${disposition}@elsewhere.example`, disposition } });
      expect(reply.status).toBe(200);
    }
    expect((await client.call('POST', `${M}/forwarding/request`, { token: demo.token, body: { address: 'x@elsewhere.example', disposition: 'trash' } })).status).toBe(400);
    const before = await client.call<{ pending: { disposition: string }[] }>('GET', `${M}/forwarding`, { token: demo.token });
    expect(before.body.data!.pending.map((p) => p.disposition)).toEqual(['keep', 'mark_read', 'archive', 'delete']);
    await client.call('DELETE', `${M}/forwarding`, { token: demo.token });
    const after = await client.call<{ pending: unknown[] }>('GET', `${M}/forwarding`, { token: demo.token });
    expect(after.body.data!.pending).toEqual([]);
  });

  it('never returns a remote account password and keeps it when an update sends none', async () => {
    const created = await client.call<{ account: Record<string, unknown> & { id: string } }>('POST', `${M}/remote-accounts`, {
      token: demo.token, body: { email: 'old@gmail.example', host: 'imap.gmail.example', port: 993, protocol: 'imap', security: 'ssl', password: 's3cret' },
    });
    expect(created.body.data!.account).not.toHaveProperty('password');
    const id = created.body.data!.account.id;
    expect((await client.call('PUT', `${M}/remote-accounts/${id}`, { token: demo.token, body: { name: 'Old mail', password: '' } })).status).toBe(200);
    expect(client.service.state.mailboxes.get('mbx0001')!.remoteAccounts[0].password).toBe('s3cret');
    const poll = await client.call<{ account: { lastPollStatus: string } }>('POST', `${M}/remote-accounts/${id}/poll`, { token: demo.token, body: {} });
    expect(poll.body.data!.account.lastPollStatus).toBe('error');
    expect((await client.call('DELETE', `${M}/remote-accounts/${id}`, { token: demo.token })).status).toBe(200);
  });

  it('answers AI calls with the error code when AI is switched off', async () => {
    client.service.options.aiEnabled = false;
    const r = await client.call('POST', `${M}/ai/translate`, { token: demo.token, body: { text: 'x', targetLanguage: 'de' } });
    client.service.options.aiEnabled = true;
    expect(r.status).toBe(503);
    expect(r.body.error).toMatchObject({ details: { code: 'ai_not_configured' } });
  });

  it('refuses AI calls past the hourly limit with its code, and counts afresh in the next hour', async () => {
    const translate = () => client.call<{ usage: { used: number } }>('POST', `${M}/ai/translate`, { token: demo.token, body: { text: 'x', targetLanguage: 'de' } });
    for (let i = 0; i < 50; i++) expect((await translate()).status).toBe(200);
    const refused = await translate();
    expect(refused.status).toBe(429);
    expect(refused.body.error).toMatchObject({ details: { code: 'rate_limited' } });
    expect((await client.call('GET', '/api/mail/ai/usage', { token: demo.token })).body.data).toEqual({ limit: 50, used: 50, windowMs: 3_600_000 });
    client.service.clockOffsetMs = 3_600_000;
    const next = await translate();
    expect(next.status).toBe(200);
    expect(next.body.data!.usage.used).toBe(1);
  });

  it('answers unknown paths and wrong verbs with the envelope, and the update feed with no update', async () => {
    const missing = await client.call('GET', '/api/mail/nothing-here', { token: demo.token });
    expect(missing).toMatchObject({ status: 404, body: { success: false, error: { message: 'Not found' } } });
    const verb = await client.call('PATCH', `${M}/folders`, { token: demo.token });
    expect(verb.status).toBe(405);
    expect(verb.body.success).toBe(false);
    const update = await fetch(`${client.origin}/api/mail-app/updates/linux-x86_64/1.0.0`);
    expect(update.status).toBe(204);
    const badJson = await fetch(`${client.origin}${M}/search`, { method: 'POST', headers: { Authorization: `Bearer ${demo.token}`, 'Content-Type': 'application/json' }, body: '{nope' });
    expect(badJson.status).toBe(400);
  });
});

describe('the Sieve script', () => {
  const put = (content: string) => client.call('PUT', `${M}/sieve`, { token: demo.token, body: { content } });

  it.each([
    ['braces in strings and comments', 'require "fileinto";\nif header :contains "subject" "{x" { fileinto "}"; } # }\n/* { */', 200],
    ['a quote inside a comment', 'require "x"; # don\'t "quote\nif true { keep; }', 200],
    ['braces in a text: block', 'require "vacation";\nvacation text:\nBack {soon\n.\n;', 200],
    ['unbalanced braces', 'require "x";\nif true { keep;', 400],
    ['an unclosed string', 'require "x;\nkeep;', 400],
    ['a bare keep', 'keep;', 200],
    ['a bare redirect', 'redirect "elsewhere@example.com";', 200],
    ['a test without extensions', 'if header :contains "subject" "spam" { discard; stop; }\nkeep;', 200],
    ['anyof, allof, not and exists', 'if anyof (not exists "x-a", allof (true, size :over 10K)) { keep; } elsif false { stop; } else { discard; }', 200],
    ['an empty require list', 'require [];\nkeep;', 400],
    ['a missing semicolon', 'keep', 400],
    ['an extension command without its require', 'fileinto "Archive";', 400],
    ['require after a command', 'keep;\nrequire "fileinto";', 400],
  ])('checks %s', async (_name, content, status) => {
    expect((await put(content)).status).toBe(status);
  });

  it('says where and why it refuses a script', async () => {
    const reply = await put('require "fileinto";\nif true {\n  fileinto "A"\n}');
    expect(reply.body.message ?? reply.body.error?.message).toBe('Sieve script line 4: expected ";" after fileinto');
  });

  it('answers 404 while the mailbox has no script', async () => {
    await put('');
    expect((await client.call('GET', `${M}/sieve`, { token: demo.token })).status).toBe(404);
  });
});

describe('read receipts', () => {
  it('marks the original as answered with a receipt, so no client offers a second', async () => {
    const list = async () => (await client.call<{ messages: { messageId: string; subject: string; mdnSent?: boolean }[] }>('GET', `${M}/messages?folder=INBOX&perPage=2`, { token: demo.token })).body.data!.messages;
    const [original, other] = await list();
    expect(original.mdnSent).toBeUndefined();
    const sent = await client.call('POST', `${M}/mdn/send`, { token: demo.token, body: { originalMessageId: original.messageId, dispositionNotificationTo: 'ann@x.test', originalSubject: original.subject } });
    expect(sent.status).toBe(200);
    const [after, untouched] = await list();
    expect([after.mdnSent, untouched.mdnSent]).toEqual([true, undefined]);
    expect(other.messageId).toBe(untouched.messageId);
  });
});

describe('faults and the request log', () => {
  const inbox = () => client.call('GET', `${M}/messages?folder=INBOX&perPage=1`, { token: demo.token });

  it.each([
    [{ kind: 'rate-limit', message: 'Slow down please' }, 429, 'Slow down please'],
    [{ kind: 'token-expired' }, 401, 'Token expired'],
    [{ kind: 'refuse', status: 422, message: 'Not today' }, 422, 'Not today'],
    [{ kind: 'refuse' }, 400, 'Request refused'],
  ])('answers %o once, then normally', async (fault, status, message) => {
    client.service.addFault({ ...(fault as { kind: 'rate-limit' }), path: '/messages' });
    const hit = await inbox();
    expect(hit.status).toBe(status);
    expect(hit.body.error!.message).toBe(message);
    expect((await inbox()).status).toBe(200);
  });

  it('answers 500 with an HTML page', async () => {
    client.service.addFault({ kind: 'html-500' });
    const res = await fetch(`${client.origin}${M}/quota`, { headers: { Authorization: `Bearer ${demo.token}` } });
    expect(res.status).toBe(500);
    expect(res.headers.get('content-type')).toContain('text/html');
    expect(await res.text()).toContain('<html>');
  });

  it('answers a failure late when it carries a delay', async () => {
    client.service.addFault({ kind: 'html-500', delayMs: 150 });
    const started = Date.now();
    const res = await fetch(`${client.origin}${M}/quota`, { headers: { Authorization: `Bearer ${demo.token}` } });
    expect(res.status).toBe(500);
    expect(Date.now() - started).toBeGreaterThanOrEqual(140);
  });

  it('drops the connection without a reply', async () => {
    client.service.addFault({ kind: 'drop', method: 'GET' });
    await expect(inbox()).rejects.toThrow();
    expect((await inbox()).status).toBe(200);
  });

  it('delays a reply', async () => {
    client.service.addFault({ kind: 'delay', delayMs: 150 });
    const started = Date.now();
    await inbox();
    expect(Date.now() - started).toBeGreaterThanOrEqual(140);
  });

  it('ends a running delay when the control interface says so, and only the ones running', async () => {
    const endDelays = async () => (await (await fetch(`${client.origin}/__control/end-delays`, { method: 'POST' })).json()).data.ended as number;
    client.service.addFault({ kind: 'delay', delayMs: 60_000 });
    const started = Date.now();
    const reply = inbox();
    await expect.poll(() => client.service.log.list().some((entry) => entry.fault === 'delay')).toBe(true);
    expect(await endDelays()).toBe(1);
    await reply;
    expect(Date.now() - started).toBeLessThan(30_000);
    expect(await endDelays()).toBe(0);
  });

  it('drops a request still delayed at a reset: it never runs against the new state, and no delay of it is left', async () => {
    client.service.addFault({ kind: 'delay', method: 'POST', path: '/labels', delayMs: 60_000 });
    // On a connection of its own: fetch sends a POST again when a pooled connection breaks.
    const create = new Promise((resolve, reject) => {
      const body = JSON.stringify({ displayName: 'Before the reset' });
      const req = request(`${client.origin}${M}/labels`, {
        method: 'POST', agent: false,
        headers: { Authorization: `Bearer ${demo.token}`, 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) },
      }, resolve);
      req.on('error', reject);
      req.end(body);
    });
    await expect.poll(() => client.service.log.list().some((entry) => entry.fault === 'delay' && entry.path.endsWith('/labels'))).toBe(true);
    client.service.reset();
    await expect(create).rejects.toThrow();
    const labels = await client.call('GET', `${M}/labels`, { token: demo.token });
    expect(JSON.stringify(labels.body)).not.toContain('Before the reset');
    expect(client.service.endDelays()).toBe(0);
  });

  it('answers a held request after a later one', async () => {
    client.service.addFault({ kind: 'out-of-order', path: '/quota' });
    const order: string[] = [];
    const first = client.call('GET', `${M}/quota`, { token: demo.token }).then(() => order.push('quota'));
    await new Promise((r) => setTimeout(r, 30));
    await client.call('GET', `${M}/labels`, { token: demo.token }).then(() => order.push('labels'));
    await first;
    expect(order).toEqual(['labels', 'quota']);
  });

  describe('an answer held or lost after the work is done', () => {
    const labelNames = async () => (await client.call<{ labels: { displayName: string }[] }>('GET', `${M}/labels`, { token: demo.token })).body.data!.labels.map((l) => l.displayName);
    const create = (displayName: string) => client.call('POST', `${M}/labels`, { token: demo.token, body: { displayName } });
    const release = async () => (await (await fetch(`${client.origin}/__control/release`, { method: 'POST' })).json()).data.released as number;

    it('holds the answer of a done change until released', async () => {
      client.service.addFault({ kind: 'hold', method: 'POST', path: '/labels' });
      let answered = false;
      const reply = create('Held label').then((r) => {
        answered = true;
        return r;
      });
      await expect.poll(labelNames).toContain('Held label');
      await new Promise((r) => setTimeout(r, 50));
      expect(answered).toBe(false);
      expect(await release()).toBe(1);
      expect((await reply).status).toBe(201);
      expect(await release()).toBe(0);
    });

    it('fails only when released, without doing the work, when a failure is held', async () => {
      const post = (body: unknown) => fetch(`${client.origin}/__control/faults`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
      expect((await post({ kind: 'html-500', method: 'POST', path: '/labels', untilReleased: true })).status).toBe(200);
      let answered = false;
      // The failure is a gateway's HTML page, not JSON: read its status only.
      const reply = fetch(`${client.origin}${M}/labels`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${demo.token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ displayName: 'Failed label' }),
      }).then((r) => {
        answered = true;
        return r;
      });
      await expect.poll(() => client.service.log.list().some((entry) => entry.fault === 'html-500')).toBe(true);
      await new Promise((r) => setTimeout(r, 50));
      expect(answered).toBe(false);
      expect(await release()).toBe(1);
      expect((await reply).status).toBe(500);
      expect(await labelNames()).not.toContain('Failed label');
    });

    it('drops the connection of a done change instead of answering', async () => {
      client.service.addFault({ kind: 'lost', method: 'POST', path: '/labels' });
      await expect(create('Lost label')).rejects.toThrow();
      expect(await labelNames()).toContain('Lost label');
      expect((await create('Next label')).status).toBe(201);
    });
  });

  it('is driven over the loopback control interface and logs requests with bodies, secrets masked', async () => {
    client.service.log.clear();
    const post = (path: string, body: unknown) => fetch(`${client.origin}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    expect((await post('/__control/faults', { kind: 'rate-limit', path: '/labels' })).status).toBe(200);
    expect((await post('/__control/faults', { kind: 'explode' })).status).toBe(400);
    expect((await client.call('GET', `${M}/labels`, { token: demo.token })).status).toBe(429);
    await client.call('POST', '/api/mail/auth/change-password', { token: demo.token, body: { currentPassword: 'velmora-demo-2026', newPassword: 'another-secret' } });
    const added = await post('/__control/messages', { mailbox: 'demo@velmora.test', from: 'news@shop.example', subject: 'Fresh mail' });
    expect((await added.json()).data.message.subject).toBe('Fresh mail');
    const log = (await (await fetch(`${client.origin}/__control/requests`)).json()).data.requests as { path: string; status: number; fault?: string; body?: unknown; userId?: string }[];
    expect(log.find((e) => e.path.endsWith('/labels'))).toMatchObject({ status: 429, fault: 'rate-limit' });
    const change = log.find((e) => e.path.endsWith('/change-password'))!;
    expect(change.body).toEqual({ currentPassword: '***', newPassword: '***' });
    expect(JSON.stringify(log)).not.toContain(demo.token);
    expect((await client.call<{ messages: { subject: string }[] }>('GET', `${M}/messages?folder=INBOX&perPage=1`, { token: demo.token })).body.data!.messages[0].subject).toBe('Fresh mail');
    expect((await post('/__control/reset', {})).status).toBe(200);
    expect((await client.call<{ messages: { subject: string }[] }>('GET', `${M}/messages?folder=INBOX&perPage=1`, { token: demo.token })).body.data!.messages[0].subject).not.toBe('Fresh mail');
  });
});

describe('fixture', () => {
  it('is the same on every start and holds real conversations across the inbox and Sent', async () => {
    const other = await startTestService({ port: 0 });
    try {
      const a = [...client.service.state.mailboxes.get('mbx0001')!.folders.get('INBOX')!.messages.slice(0, 20)].map((m) => [m.uid, m.subject, m.date]);
      const b = [...other.service.state.mailboxes.get('mbx0001')!.folders.get('INBOX')!.messages.slice(0, 20)].map((m) => [m.uid, m.subject, m.date]);
      expect(a).toEqual(b);
    } finally {
      await other.service.close();
    }
    const mb = client.service.state.mailboxes.get('mbx0001')!;
    const threads = new Map<string, Set<string>>();
    for (const m of mb.messages.values()) threads.set(m.threadId, (threads.get(m.threadId) ?? new Set()).add(m.folder));
    expect([...threads.values()].some((f) => f.has('INBOX') && f.has('Sent'))).toBe(true);
    const subjects = [...mb.messages.values()].map((m) => m.subject);
    expect(subjects.some((s) => s.startsWith('Re: '))).toBe(true);
    expect(subjects.some((s) => s.startsWith('Fwd: '))).toBe(true);
    const replies = [...mb.messages.values()].filter((m) => m.inReplyTo);
    const ids = new Set([...mb.messages.values()].map((m) => m.messageId));
    expect(replies.every((m) => ids.has(m.inReplyTo))).toBe(true);
    expect([...mb.messages.values()].some((m) => !m.html)).toBe(true);
  });
});
