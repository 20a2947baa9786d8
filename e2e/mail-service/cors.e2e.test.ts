import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchBrowser, type BrowserSession } from '../harness/browser';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, resetMailService } from '../harness/mail-service';

// A page on its own loopback origin calls the service the way the web build does.
describe('the development mail service seen from a browser page on another origin', () => {
  let page: Server;
  let pageOrigin: string;
  let browser: BrowserSession;

  beforeAll(async () => {
    page = createServer((_req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end('<!doctype html><title>caller</title>');
    });
    await new Promise<void>((resolve) => page.listen(0, '127.0.0.1', resolve));
    pageOrigin = `http://127.0.0.1:${(page.address() as AddressInfo).port}`;
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await new Promise((resolve) => page?.close(resolve));
  });
  beforeEach(async () => {
    await resetMailService();
  });

  it('signs in, then sends authorised PUT and DELETE requests and reads Content-Disposition', async () => {
    const tab = await browser.context.newPage();
    await tab.goto(pageOrigin);
    const result = await tab.evaluate(
      async ({ api, email, password }) => {
        const json = (r: Response) => r.json();
        const login = await fetch(`${api}/api/mail/auth/login`, {
          method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email, password }),
        }).then(json);
        const auth = { Authorization: `Bearer ${login.data.token}`, 'X-CSRF-Token': 'x', 'Accept-Language': 'de' };
        const M = `${api}/api/mail/mailboxes/${login.data.mailbox._id}`;
        const list = await fetch(`${M}/messages?folder=INBOX&perPage=1`, { headers: auth }).then(json);
        const id = encodeURIComponent(list.data.messages[0].id);
        const star = await fetch(`${M}/messages/${id}/star`, { method: 'PUT', headers: { ...auth, 'Content-Type': 'application/json' }, body: JSON.stringify({ starred: true }) });
        const del = await fetch(`${M}/messages/${id}`, { method: 'DELETE', headers: auth });
        const event = await fetch(`${M}/calendars/mbx0001-cal-work/events/mbx0001-ev1`, {
          method: 'PATCH', headers: { ...auth, 'Content-Type': 'application/json' }, body: JSON.stringify({ title: 'Moved' }),
        });
        const exported = await fetch(`${M}/filters/export`, { headers: auth });
        return { star: star.status, del: del.status, event: event.status, disposition: exported.headers.get('Content-Disposition') };
      },
      { api: e2eMailServiceOrigin(), email: DEMO_ACCOUNTS[0].email, password: DEMO_ACCOUNTS[0].password },
    );
    expect(result).toEqual({ star: 200, del: 200, event: 200, disposition: 'attachment; filename="mailFilters.xml"' });
  });
});
