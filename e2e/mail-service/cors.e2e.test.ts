import { createServer } from 'node:http';
import { beforeEach, describe, expect, it } from 'vitest';
import { useBrowserSuite } from '../harness/browser-suite';
import { listenOnLoopback } from '../harness/loopback';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, resetMailService } from '../harness/mail-service';

// A page on its own loopback origin calls the service the way the web build does.
describe('the development mail service seen from a browser page on another origin', () => {
  const caller = useBrowserSuite({
    serve: () =>
      listenOnLoopback(
        createServer((_req, res) => {
          res.writeHead(200, { 'Content-Type': 'text/html' });
          res.end('<!doctype html><title>caller</title>');
        }),
      ),
  });
  beforeEach(async () => {
    await resetMailService();
  });

  it('signs in, then sends authorised PUT and DELETE requests and reads Content-Disposition', async () => {
    const { page: tab } = await caller.newPage();
    await tab.goto(caller.origin);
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
