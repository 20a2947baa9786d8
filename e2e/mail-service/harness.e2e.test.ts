import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { beforeEach, describe, expect, it } from 'vitest';
import { readBuildSettings } from '../../build-settings';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, mailServiceControl, resetMailService, startMailService } from '../harness/mail-service';
import { serviceFetch } from '../harness/service-fetch';

const origin = () => e2eMailServiceOrigin();

async function signIn(): Promise<{ token: string; mailboxId: string }> {
  const res = await fetch(`${origin()}/api/mail/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Origin: 'velmora://localhost' },
    body: JSON.stringify({ email: DEMO_ACCOUNTS[0].email, password: DEMO_ACCOUNTS[0].password }),
  });
  const body = (await res.json()) as { data: { token: string; mailbox: { _id: string } } };
  return { token: body.data.token, mailboxId: body.data.mailbox._id };
}

describe('the shared development mail service of the end-to-end run', () => {
  beforeEach(async () => {
    await resetMailService();
  });

  it('listens on the port the web client was built against', () => {
    expect(new URL(origin()).port).toBe(new URL(readBuildSettings().apiOrigin).port);
  });

  it('takes new mail, faults and log reads through the control helpers, and forgets them on reset', async () => {
    const control = mailServiceControl(origin());
    const demo = await signIn();
    await control.addMessage({ mailbox: DEMO_ACCOUNTS[0].email, from: 'ops@example.com', subject: 'Disk almost full' });
    const inbox = async () =>
      fetch(`${origin()}/api/mail/mailboxes/${demo.mailboxId}/messages?folder=INBOX&perPage=1`, { headers: { Authorization: `Bearer ${demo.token}` } });
    expect(((await (await inbox()).json()) as { data: { messages: { subject: string }[] } }).data.messages[0].subject).toBe('Disk almost full');
    await control.injectFault({ kind: 'rate-limit', path: '/messages', message: 'Easy there' });
    expect((await inbox()).status).toBe(429);
    expect((await control.requestLog()).filter((e) => e.path.endsWith('/messages')).map((e) => e.status)).toEqual([200, 429]);
    await resetMailService();
    expect(await control.requestLog()).toEqual([]);
    expect(((await (await inbox()).json()) as { data: { messages: { subject: string }[] } }).data.messages[0].subject).not.toBe('Disk almost full');
  });

  it('refuses a second service on the same port with a clear message', async () => {
    await expect(startMailService({ port: Number(new URL(origin()).port) })).rejects.toThrow(/port is taken/);
  });
});

describe('direct calls of a test worker to a service', () => {
  it('go each on a connection of its own, so none meets one the service closed while it idled, and read as fetch\'s replies', async () => {
    // A service that keeps connections open between requests, as the development service does.
    let connections = 0;
    const server = createServer((request, reply) => {
      let body = '';
      request.setEncoding('utf8');
      request.on('data', (piece: string) => (body += piece));
      request.on('end', () => {
        if (request.url === '/nothing') return void reply.writeHead(204).end();
        reply.writeHead(request.url === '/refused' ? 503 : 200, { 'Content-Type': 'application/json', 'X-Seen': 'yes' });
        reply.end(JSON.stringify({ method: request.method, length: request.headers['content-length'] ?? null, body }));
      });
    });
    server.on('connection', () => connections++);
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
    try {
      const cases = [
        { path: '/echo', init: { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"name":"Zoë"}' }, status: 200, json: { method: 'POST', length: '15', body: '{"name":"Zoë"}' } },
        { path: '/echo', init: {}, status: 200, json: { method: 'GET', length: null, body: '' } },
        { path: '/refused', init: { method: 'DELETE' }, status: 503, json: { method: 'DELETE', length: null, body: '' } },
        { path: '/nothing', init: {}, status: 204, json: null },
      ];
      for (const { path, init, status, json } of cases) {
        const reply = await serviceFetch(`${base}${path}`, init);
        expect([reply.status, reply.ok, reply.url]).toEqual([status, status < 300, `${base}${path}`]);
        if (json === null) expect(reply.body).toBeNull();
        else expect([await reply.json(), reply.headers.get('x-seen')]).toEqual([json, 'yes']);
      }
      expect(connections).toBe(cases.length);
    } finally {
      server.closeAllConnections();
      await new Promise((done) => server.close(done));
    }
  });
});
