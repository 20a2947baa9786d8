import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startTestService, type TestClient } from './test-client';

let client: TestClient;
let demo: { token: string; mailboxId: string };
let alex: { token: string; mailboxId: string };

beforeAll(async () => {
  client = await startTestService();
});
afterAll(async () => {
  await client.service.close();
});
beforeEach(async () => {
  client.service.reset();
  client.service.options.holdField = 'undoSeconds';
  demo = await client.login(0);
  alex = await client.login(1);
});

const M = () => `/api/mail/mailboxes/${demo.mailboxId}`;
type ApiMessage = { id: string; subject: string; folder: string; isDraft: boolean; hasAttachments: boolean; from: string; dispositionNotificationTo?: string };

async function list(folder: string, who = demo): Promise<ApiMessage[]> {
  const r = await client.call<{ messages: ApiMessage[] }>('GET', `/api/mail/mailboxes/${who.mailboxId}/messages?folder=${folder}&perPage=500`, { token: who.token });
  return r.body.data!.messages;
}

describe('send with the undo hold', () => {
  it('holds the message for undoSeconds, then files it in Sent and delivers it to a local recipient', async () => {
    const r = await client.call<{ submissionId: string; undoSeconds: number }>('POST', `${M()}/send`, {
      token: demo.token, body: { to: 'Alex <alex@velmora.test>', subject: 'Hold me', html: '<p>Hi</p>', text: 'Hi', requestReadReceipt: true },
    });
    expect(r.body).toMatchObject({ success: true, message: 'Email sent' });
    expect(r.body.data).toMatchObject({ submissionId: expect.any(String), undoSeconds: 10 });
    expect((await list('Sent')).some((m) => m.subject === 'Hold me')).toBe(false);
    client.service.clockOffsetMs = 11_000;
    expect((await list('Sent'))[0].subject).toBe('Hold me');
    // The recipient sees where the read receipt should go.
    expect((await list('INBOX', alex))[0]).toMatchObject({ subject: 'Hold me', from: 'demo@velmora.test', dispositionNotificationTo: 'demo@velmora.test' });
  });

  it('cancels during the hold, keeping the text as a draft, and refuses a cancel once sent', async () => {
    const send = () => client.call<{ submissionId: string }>('POST', `${M()}/send`, { token: demo.token, body: { to: 'x@example.com', subject: 'Oops', text: 'draft me' } });
    const first = (await send()).body.data!.submissionId;
    const cancel = await client.call('POST', `${M()}/submissions/${first}/cancel`, { token: demo.token, body: {} });
    expect(cancel.body).toMatchObject({ success: true, message: 'Submission cancelled' });
    expect((await list('Drafts')).map((m) => m.subject)).toContain('Oops');
    expect((await client.call('POST', `${M()}/submissions/${first}/cancel`, { token: demo.token, body: {} })).status).toBe(409);
    const second = (await send()).body.data!.submissionId;
    client.service.clockOffsetMs = 11_000;
    expect((await client.call('POST', `${M()}/submissions/${second}/cancel`, { token: demo.token, body: {} })).status).toBe(409);
  });

  it('names the hold holdForSeconds when the service is set so, and sends at once with a zero hold', async () => {
    client.service.options.holdField = 'holdForSeconds';
    const held = await client.call('POST', `${M()}/send`, { token: demo.token, body: { to: 'x@example.com', subject: 's', text: 't' } });
    expect(held.body.data).toMatchObject({ holdForSeconds: 10 });
    expect(held.body.data).not.toHaveProperty('undoSeconds');
    await client.call('PUT', `${M()}/settings`, { token: demo.token, body: { undoSendSeconds: 0 } });
    client.service.options.holdField = 'undoSeconds';
    const now = await client.call('POST', `${M()}/send`, { token: demo.token, body: { to: 'x@example.com', subject: 'Instant', text: 't' } });
    expect(now.body.data).toMatchObject({ undoSeconds: 0 });
    expect((await list('Sent'))[0].subject).toBe('Instant');
  });

  it.each([
    ['no recipient', { subject: 's', text: 't' }, 'At least one recipient is required'],
    ['a bad address', { to: 'not-an-address', text: 't' }, 'Invalid recipient address: not-an-address'],
    ['an unknown attachment', { to: 'x@example.com', attachments: [{ blobId: 'nope' }] }, 'Attachment not found: nope'],
    ['an unknown identity', { to: 'x@example.com', identityId: 'nope' }, 'Unknown sender identity'],
  ])('refuses a send with %s', async (_name, body, message) => {
    const r = await client.call('POST', `${M()}/send`, { token: demo.token, body });
    expect(r.status).toBe(400);
    expect(r.body.error!.message).toBe(message);
  });
});

describe('drafts, scheduled and confidential sends', () => {
  it('replaces the old draft when saving again', async () => {
    const first = await client.call<{ draftId: string }>('POST', `${M()}/draft`, { token: demo.token, body: { subject: 'Plan', html: '<p>v1</p>' } });
    const second = await client.call<{ draftId: string }>('POST', `${M()}/draft`, { token: demo.token, body: { subject: 'Plan', html: '<p>v2</p>', oldDraftId: first.body.data!.draftId } });
    const drafts = (await list('Drafts')).filter((m) => m.subject === 'Plan');
    expect(drafts.map((m) => m.id)).toEqual([second.body.data!.draftId]);
    const body = await client.call<{ message: { html: string; isDraft: boolean } }>('GET', `${M()}/message?id=${encodeURIComponent(second.body.data!.draftId)}`, { token: demo.token });
    expect(body.body.data!.message).toMatchObject({ html: '<p>v2</p>', isDraft: true });
  });

  it('lists a scheduled send until its time and refuses a time in the past', async () => {
    const sendAt = new Date(Date.now() + 3_600_000).toISOString();
    const r = await client.call<{ submissionId: string }>('POST', `${M()}/send-scheduled`, { token: demo.token, body: { to: 'alex@velmora.test', subject: 'Later', text: 'x', sendAt } });
    expect(r.status).toBe(200);
    const subs = await client.call<{ submissions: { id: string; subject: string; envelope: { rcptTo: { email: string }[] } }[] }>('GET', `${M()}/submissions`, { token: demo.token });
    expect(subs.body.data!.submissions).toEqual([expect.objectContaining({ id: r.body.data!.submissionId, subject: 'Later', envelope: { rcptTo: [{ email: 'alex@velmora.test' }] } })]);
    client.service.clockOffsetMs = 2 * 3_600_000;
    expect((await client.call<{ submissions: unknown[] }>('GET', `${M()}/submissions`, { token: demo.token })).body.data!.submissions).toEqual([]);
    expect((await list('INBOX', alex))[0].subject).toBe('Later');
    const past = await client.call('POST', `${M()}/send-scheduled`, { token: demo.token, body: { to: 'x@example.com', text: 'x', sendAt: '2020-01-01T00:00:00Z' } });
    expect(past.status).toBe(400);
  });

  it('serves a confidential message by its link, with and without passcode, and counts views', async () => {
    const open = (token: string, passcode?: string) =>
      client.call<Record<string, unknown>>('GET', `/api/mail/confidential/${token}${passcode !== undefined ? `?passcode=${encodeURIComponent(passcode)}` : ''}`);
    const plain = await client.call<{ token: string; url: string }>('POST', `${M()}/confidential`, { token: demo.token, body: { to: 'alex@velmora.test', subject: 'Secret', html: '<p>eyes only</p>', text: 'eyes only', expiresInDays: 2 } });
    expect(plain.body.data!.url).toContain(`/confidential/${plain.body.data!.token}`);
    const seen = await open(plain.body.data!.token);
    expect(seen.body.data).toMatchObject({ sender: { displayName: 'Dana Demo', address: 'demo@velmora.test' }, subject: 'Secret', bodyHtml: '<p>eyes only</p>', viewCount: 1 });
    expect((await open(plain.body.data!.token)).body.data).toMatchObject({ viewCount: 2 });
    // The recipient's copy holds only the link.
    const inbox = (await list('INBOX', alex))[0];
    const copy = await client.call<{ message: { text: string } }>('GET', `/api/mail/mailboxes/${alex.mailboxId}/message?id=${encodeURIComponent(inbox.id)}`, { token: alex.token });
    expect(copy.body.data!.message.text).not.toContain('eyes only');

    const locked = await client.call<{ token: string }>('POST', `${M()}/confidential`, { token: demo.token, body: { to: 'x@example.com', subject: 'Locked', text: 'vault', passcode: '4711' } });
    const t = locked.body.data!.token;
    expect(await open(t)).toMatchObject({ status: 401, body: { success: false, data: { passcodeRequired: true } } });
    expect(await open(t, '1234')).toMatchObject({ status: 401, body: { message: 'Invalid passcode', data: { passcodeRequired: true } } });
    expect((await open(t, '4711')).body.data).toMatchObject({ bodyText: 'vault' });
    client.service.clockOffsetMs = 8 * 86_400_000;
    expect((await open(t, '4711')).status).toBe(410);
    expect((await open('no-such-token')).status).toBe(404);
  });

  it.each([
    [1825, 200],
    [1826, 400],
    [0, 400],
  ])('takes a confidential expiry of %i days with status %i: up to the five years a client offers', async (days, status) => {
    const reply = await client.call('POST', `${M()}/confidential`, { token: demo.token, body: { to: 'x@example.com', subject: 'Long', text: 'x', expiresInDays: days } });
    expect(reply.status).toBe(status);
  });
});

describe('finding a send whose answer never came', () => {
  type Found = { submissions: { id: string; kind: string; status: string; messageId: string; sendAt: string }[] };
  const lookup = (messageId: string) =>
    client.call<Found>('GET', `${M()}/submissions?messageId=${encodeURIComponent(messageId)}`, { token: demo.token }).then((r) => r.body.data!.submissions);
  const sendAt = () => new Date(Date.now() + 3_600_000).toISOString();

  it.each([
    ['send', 'send', {}, 'hold', 'pending'],
    ['scheduled send', 'send-scheduled', { sendAt: sendAt() }, 'scheduled', 'pending'],
    ['confidential send', 'confidential', { expiresInDays: 2 }, 'confidential', 'sent'],
  ])('finds a %s by the Message-ID the client gave it', async (_label, path, extra, kind, status) => {
    const messageId = `<${path}.1@client.velmora.test>`;
    expect(await lookup(messageId)).toEqual([]);
    const sent = await client.call<{ submissionId?: string }>('POST', `${M()}/${path}`, {
      token: demo.token, body: { to: 'alex@velmora.test', subject: `Once ${path}`, text: 'x', messageId, ...extra },
    });
    expect(sent.status).toBe(200);
    expect(await lookup(messageId)).toEqual([expect.objectContaining({ kind, status, messageId })]);
    // The message the recipient gets carries it too.
    const inbox = (await list('INBOX', alex)).find((m) => m.subject === `Once ${path}`);
    if (status === 'sent') expect(inbox).toMatchObject({ messageId });
  });

  it('follows a held send through going out and a cancelled one to its end', async () => {
    const send = (messageId: string) => client.call<{ submissionId: string }>('POST', `${M()}/send`, { token: demo.token, body: { to: 'x@example.com', subject: 's', text: 't', messageId } });
    const cancelled = (await send('<a@c.test>')).body.data!.submissionId;
    await client.call('POST', `${M()}/submissions/${cancelled}/cancel`, { token: demo.token, body: {} });
    await send('<b@c.test>');
    client.service.clockOffsetMs = 11_000;
    expect(await lookup('<a@c.test>')).toEqual([expect.objectContaining({ id: cancelled, status: 'cancelled' })]);
    expect(await lookup('<b@c.test>')).toEqual([expect.objectContaining({ status: 'sent' })]);
    // The plain list still holds only the scheduled sends waiting.
    expect((await client.call<Found>('GET', `${M()}/submissions`, { token: demo.token })).body.data!.submissions).toEqual([]);
  });

  it('refuses a Message-ID that is not one', async () => {
    const r = await client.call('POST', `${M()}/send`, { token: demo.token, body: { to: 'x@example.com', subject: 's', text: 't', messageId: 'no-brackets@x' } });
    expect(r).toMatchObject({ status: 400, body: { error: { details: { field: 'messageId' } } } });
  });

  it('carries out a request whose answer it sends late, and carries out nothing it drops', async () => {
    client.service.addFault({ kind: 'late', method: 'POST', path: '/send', delayMs: 60_000 });
    // The client gives up long before the answer: the message is waiting all the same.
    const gaveUp = client.call('POST', `${M()}/send`, { token: demo.token, body: { to: 'x@example.com', subject: 's', text: 't', messageId: '<late@c.test>' } });
    await expect.poll(() => lookup('<late@c.test>')).toEqual([expect.objectContaining({ status: 'pending' })]);
    client.service.addFault({ kind: 'drop', method: 'POST', path: '/send' });
    await expect(client.call('POST', `${M()}/send`, { token: demo.token, body: { to: 'x@example.com', subject: 's', text: 't', messageId: '<dropped@c.test>' } })).rejects.toThrow();
    expect(await lookup('<dropped@c.test>')).toEqual([]);
    client.service.faults.clear();
    void gaveUp.catch(() => undefined);
  });
});

describe('files', () => {
  it('uploads an attachment, sends it, and downloads it with its type and name', async () => {
    const form = new FormData();
    form.append('file', new Blob([Buffer.from('col1,col2\n1,2\n')], { type: 'text/csv' }), 'Zahlen März.csv');
    const up = await client.call<{ blobId: string; type: string; size: number }>('POST', `${M()}/attachments`, { token: demo.token, body: form });
    expect(up.body.data).toMatchObject({ type: 'text/csv', size: 14 });
    const res = await fetch(`${client.origin}${M()}/attachments/${up.body.data!.blobId}/download?name=${encodeURIComponent('Zahlen März.csv')}`, { headers: { Authorization: `Bearer ${demo.token}` } });
    expect(res.headers.get('content-type')).toBe('text/csv');
    expect(res.headers.get('content-disposition')).toContain(`filename*=UTF-8''${encodeURIComponent('Zahlen März.csv')}`);
    expect(await res.text()).toBe('col1,col2\n1,2\n');
    const other = await fetch(`${client.origin}/api/mail/mailboxes/${alex.mailboxId}/attachments/${up.body.data!.blobId}/download`, { headers: { Authorization: `Bearer ${alex.token}` } });
    expect(other.status).toBe(404);
  });

  it('serves the fixture attachments as real files and the raw message with its MIME parts', async () => {
    const withFiles = (await list('INBOX')).filter((m) => m.hasAttachments);
    const types = new Set<string>();
    let raw = '';
    for (const m of withFiles) {
      const detail = await client.call<{ message: { attachments: { blobId: string; contentType: string }[] } }>('GET', `${M()}/message?id=${encodeURIComponent(m.id)}&peek=1`, { token: demo.token });
      for (const a of detail.body.data!.message.attachments) {
        const res = await fetch(`${client.origin}${M()}/attachments/${a.blobId}/download`, { headers: { Authorization: `Bearer ${demo.token}` } });
        const bytes = Buffer.from(await res.arrayBuffer());
        types.add(res.headers.get('content-type')!);
        if (a.contentType === 'image/png') expect(bytes.subarray(1, 4).toString()).toBe('PNG');
        if (a.contentType === 'application/pdf') expect(bytes.subarray(0, 5).toString()).toBe('%PDF-');
        if (a.contentType === 'text/calendar') expect(bytes.toString()).toContain('METHOD:REQUEST');
      }
      if (!raw) raw = await (await fetch(`${client.origin}${M()}/messages/${encodeURIComponent(m.id)}/raw`, { headers: { Authorization: `Bearer ${demo.token}` } })).text();
    }
    expect([...types].sort()).toEqual(['application/pdf', 'image/png', 'text/calendar']);
    expect(raw).toMatch(/^From: .+\r\nTo: demo@velmora\.test/);
    expect(raw).toContain('Content-Type: multipart/mixed');
  });

  it('serves an inline image by its content id, and the raw message names it', async () => {
    const news = (await list('INBOX')).find((m) => m.subject.startsWith('Northwind monthly'))!;
    expect(news.hasAttachments).toBe(false);
    const detail = await client.call<{ message: { html: string; attachments: { blobId: string; disposition: string; contentId?: string }[] } }>(
      'GET', `${M()}/message?id=${encodeURIComponent(news.id)}&peek=1`, { token: demo.token });
    const inline = detail.body.data!.message.attachments[0];
    expect(inline).toMatchObject({ disposition: 'inline', contentId: 'logo@northwind.example' });
    expect(detail.body.data!.message.html).toContain('cid:logo@northwind.example');
    const res = await fetch(`${client.origin}${M()}/attachments/${inline.blobId}/download`, { headers: { Authorization: `Bearer ${demo.token}` } });
    expect(res.headers.get('content-type')).toBe('image/png');
    const raw = await (await fetch(`${client.origin}${M()}/messages/${encodeURIComponent(news.id)}/raw`, { headers: { Authorization: `Bearer ${demo.token}` } })).text();
    expect(raw).toContain('Content-ID: <logo@northwind.example>');
  });

  it('exports a folder as mbox with a length when small and streamed when large, and imports it back with dedup', async () => {
    const exportOnce = async () => {
      const res = await fetch(`${client.origin}${M()}/export-mbox?folder=Projects`, { headers: { Authorization: `Bearer ${demo.token}` } });
      return { length: res.headers.get('content-length'), disposition: res.headers.get('content-disposition'), text: await res.text() };
    };
    const whole = await exportOnce();
    expect(whole.length).toBe(String(Buffer.byteLength(whole.text)));
    expect(whole.disposition).toContain('filename="Projects.mbox"');
    client.service.options.mboxLengthLimitBytes = 0;
    const streamed = await exportOnce();
    expect(streamed.length).toBeNull();
    expect(streamed.text).toBe(whole.text);

    const upload = (text: string, folder: string, dedup: string) => {
      const form = new FormData();
      form.append('file', new Blob([text]), 'backup.mbox');
      form.append('folder', folder);
      form.append('dedup', dedup);
      return client.call<{ imported: number; total: number; failed: number; skipped: number; errors: { index: number }[] }>('POST', `${M()}/import-mbox`, { token: demo.token, body: form });
    };
    const count = (await list('Projects')).length;
    const broken = `${whole.text}From nobody Mon Jan  5 00:00:00 2026\nthis is not a message\n`;
    const again = await upload(broken, 'Client Work', '1');
    expect(again.body.data).toMatchObject({ imported: 0, skipped: count, failed: 1, total: count + 1, errors: [{ index: count }] });
    const dup = await upload(whole.text, 'client-work', '0');
    expect(dup.body.data).toMatchObject({ imported: count, skipped: 0 });
    expect((await list('Client Work')).filter((m) => m.folder === 'Client Work').length).toBeGreaterThanOrEqual(count);
    expect((await upload('', 'auto', '1')).status).toBe(400);
  });

  it('keeps the bytes of an imported message: 8-bit text and binary parts leave as they came', async () => {
    const head = 'From: Kim <kim@example.com>\r\nSubject: Gr\xc3\xbc\xc3\x9fe\r\nMessage-ID: <bytes@example.com>\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n';
    const message = Buffer.concat([Buffer.from(head, 'latin1'), Buffer.from([0x47, 0x72, 0xfc, 0xdf, 0x65, 0x0d, 0x0a, 0x80, 0xff, 0x0d, 0x0a])]);
    const mbox = Buffer.concat([Buffer.from('From kim@example.com Mon Jan  5 00:00:00 2026\n'), message, Buffer.from('\n')]);
    const form = new FormData();
    form.append('file', new Blob([mbox]), 'bytes.mbox');
    form.append('folder', 'archive');
    form.append('dedup', '0');
    const reply = await client.call<{ imported: number }>('POST', `${M()}/import-mbox`, { token: demo.token, body: form });
    expect(reply.body.data).toMatchObject({ imported: 1 });
    const stored = (await list('Archive')).find((m) => m.subject === 'Grüße')!;
    const raw = Buffer.from(await (await fetch(`${client.origin}${M()}/messages/${encodeURIComponent(stored.id)}/raw`, { headers: { Authorization: `Bearer ${demo.token}` } })).arrayBuffer());
    expect(raw.equals(message)).toBe(true);
    const exported = Buffer.from(await (await fetch(`${client.origin}${M()}/export-mbox?folder=Archive`, { headers: { Authorization: `Bearer ${demo.token}` } })).arrayBuffer());
    // mbox keeps lines with LF alone.
    expect(exported.includes(Buffer.from([0x47, 0x72, 0xfc, 0xdf, 0x65, 0x0a, 0x80, 0xff]))).toBe(true);
  });

  it.each<[string, string, number, string | null]>([
    ['a single .eml message', 'From: Kim <kim@example.com>\r\nSubject: Lone eml\r\nMessage-ID: <lone@example.com>\r\n\r\nHello\r\n', 200, null],
    ['an .eml that opens with blank lines', '\n\nFrom: kim@example.com\nSubject: Lone eml\n\nHi\n', 200, null],
    ['text before the first separator', 'notes\n\nFrom kim@example.com Mon Jan  5 00:00:00 2026\nSubject: Lone eml\n\nHi\n', 400, 'The file is neither an mbox archive nor a single message'],
    ['a file that is no mail at all', '%PDF-1.7\nbinary stuff\n', 400, 'The file is neither an mbox archive nor a single message'],
    ['a blank file', ' \n\n', 400, 'The file is empty'],
  ])('imports %s or refuses it whole', async (_label, text, status, message) => {
    const form = new FormData();
    form.append('file', new Blob([text]), 'upload.eml');
    form.append('folder', 'archive');
    form.append('dedup', '1');
    const before = (await list('Archive')).length;
    const reply = await client.call<{ imported: number; total: number }>('POST', `${M()}/import-mbox`, { token: demo.token, body: form });
    expect(reply.status).toBe(status);
    const archived = await list('Archive');
    if (message === null) {
      expect(reply.body.data).toMatchObject({ imported: 1, total: 1 });
      expect(archived.filter((m) => m.subject === 'Lone eml')).toHaveLength(1);
    } else {
      expect(reply.body.message).toBe(message);
      expect(archived).toHaveLength(before);
    }
  });

  it('exports the rules as XML and imports a document, refusing a broken one without change', async () => {
    const res = await fetch(`${client.origin}${M()}/filters/export`, { headers: { Authorization: `Bearer ${demo.token}` } });
    const xml = await res.text();
    expect(res.headers.get('content-type')).toContain('application/xml');
    expect(xml).toContain('<mailFilters');
    const same = await client.call('POST', `${M()}/filters/import`, { token: demo.token, body: { xml } });
    expect(same.body.data).toMatchObject({ imported: 0, skipped: 2 });
    const added = await client.call('POST', `${M()}/filters/import`, {
      token: demo.token, body: { xml: '<mailFilters><filter><condition field="to" operator="contains" value="billing"/><action type="label" value="finance"/></filter></mailFilters>' },
    });
    expect(added.body.data).toMatchObject({ imported: 1 });
    const bad = await client.call('POST', `${M()}/filters/import`, {
      token: demo.token, body: { xml: '<mailFilters><filter field="from" action="star" value="a"/><filter field="size" action="star" value="1"/></mailFilters>' },
    });
    expect(bad.status).toBe(400);
    // Broken documents are the sender's fault, answered 400 with what is wrong.
    for (const [xml, message] of [
      ['<mailFilters><filter field="from" action="star" value="&#1114112;"/></mailFilters>', 'Invalid character reference &#1114112;'],
      ['<mailFilters><filter field="from" action="star" value="&#x0;"/></mailFilters>', 'Invalid character reference &#0;'],
      [`<mailFilters>${'<filter '.repeat(100_000)}</mailFilters>`, 'Unclosed tag <filter'],
      [`<mailFilters><filter>${'<condition field="a"'.repeat(50_000)}</mailFilters>`, 'Unclosed <filter> element'],
    ]) {
      const refused = await client.call('POST', `${M()}/filters/import`, { token: demo.token, body: { xml } });
      expect([refused.status, refused.body.error?.message]).toEqual([400, message]);
    }
    expect((await client.call<{ filters: unknown[] }>('GET', `${M()}/filters`, { token: demo.token })).body.data!.filters).toHaveLength(3);
  });
});

describe('search', () => {
  type Hit = { subject: string; from: string; folder: string; labelSlugs: string[]; hasAttachments: boolean; date: string; size: number };
  const search = async (q: string) => (await client.call<{ messages: Hit[] }>('POST', `${M()}/search`, { token: demo.token, body: { q, folder: 'anywhere', limit: 100 } })).body.data!.messages;

  it.each<[string, (m: Hit) => boolean]>([
    ['from:mira', (m) => m.from === 'mira@northwind.example'],
    ['subject:"Design review"', (m) => m.subject.includes('Design review')],
    ['has:attachment', (m) => m.hasAttachments],
    ['label:finance', (m) => m.labelSlugs.includes('finance')],
    ['in:sent', (m) => m.folder === 'Sent'],
    ['in:client-work', (m) => m.folder === 'Client Work'],
    ['subject:invoice -subject:"Re:"', (m) => m.subject.includes('Invoice') && !m.subject.includes('Re:')],
    ['before:2026/02/01', (m) => Date.parse(m.date) < Date.UTC(2026, 1, 1)],
    ['larger:1M', () => false],
  ])('%s finds only matching mail, newest first', async (q, test) => {
    const hits = await search(q);
    if (q !== 'larger:1M') expect(hits.length).toBeGreaterThan(0);
    expect(hits.every(test)).toBe(true);
    const dates = hits.map((h) => Date.parse(h.date));
    expect([...dates].sort((a, b) => b - a)).toEqual(dates);
  });

  it('refuses an empty query', async () => {
    expect((await client.call('POST', `${M()}/search`, { token: demo.token, body: { q: '  ' } })).status).toBe(400);
  });
});
