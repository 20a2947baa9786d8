import { beforeEach, describe, expect, it } from 'vitest';
import { readBuildSettings } from '../../build-settings';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, mailServiceControl, resetMailService, startMailService } from '../harness/mail-service';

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
