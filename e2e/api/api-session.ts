// The development mail service in this process, and sign-ins to it, for suites that drive the
// request layer directly. Suites using it run in happy-dom so the layer finds its browser globals.
import { DEMO_ACCOUNTS } from '../../tools/mail-service/src/fixture';
import { startService, type MailService } from '../../tools/mail-service/src/service';
import type { RequestLogEntry } from '../../tools/mail-service/src/faults';

export type { MailService };

export interface SignedIn {
  email: string;
  token: string;
  mailboxId: string;
}

/** On an ephemeral port, so suites never collide with a service on 8787. */
export function startApiService(): Promise<MailService> {
  return startService({ port: 0, quiet: true, size: 40 });
}

export async function signIn(service: MailService, index = 0): Promise<SignedIn> {
  const account = DEMO_ACCOUNTS[index];
  const reply = await fetch(`${service.origin}/api/mail/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  const envelope = await reply.json() as { data: { token: string; mailbox: { _id: string } } };
  return { email: account.email, token: envelope.data.token, mailboxId: envelope.data.mailbox._id };
}

/** Stores the accounts the way the accounts store keeps them, the first one active. */
export function storeAccounts(...accounts: SignedIn[]): void {
  localStorage.setItem('webmail_accounts', JSON.stringify(accounts.map((a) => ({
    email: a.email, token: a.token, name: a.email.split('@')[0], domain: 'velmora.test', mailboxId: a.mailboxId, domainId: '',
  }))));
  localStorage.setItem('webmail_active_email', accounts[0].email);
  localStorage.setItem('webmail_token', accounts[0].token);
  localStorage.setItem('auth_token', accounts[0].token);
  localStorage.setItem('webmail_user', JSON.stringify({ email: accounts[0].email, mailboxId: accounts[0].mailboxId }));
}

export function requestsTo(service: MailService, pathEnd: string): RequestLogEntry[] {
  return service.log.list().filter((entry) => entry.path.endsWith(pathEnd));
}

/**
 * Lets real socket work run while timers are faked: waits (on immediates, which stay real)
 * until the service has logged `count` requests to the path.
 */
export async function untilReceived(service: MailService, pathEnd: string, count: number): Promise<void> {
  for (let round = 0; round < 5_000; round++) {
    if (requestsTo(service, pathEnd).length >= count) return;
    await new Promise((resolve) => setImmediate(resolve));
  }
  throw new Error(`the service did not receive ${count} request(s) to ${pathEnd}`);
}
