// Signing in over the service's API alone, with no page, and the local-storage entries the
// client keeps for a signed-in account, for suites that start a page already signed in.
import type { Page } from 'playwright-core';
import { e2eMailServiceOrigin } from './mail-service';

export interface Account {
  email: string;
  password: string;
}

export interface MailboxSession {
  token: string;
  mailboxId: string;
}

export interface SignedInAccount extends MailboxSession {
  email: string;
}

/** Signs in to the run's service, or to the one at `origin`. */
export async function apiSignIn(account: Account, origin = e2eMailServiceOrigin()): Promise<SignedInAccount> {
  const reply = await fetch(`${origin}/api/mail/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  const envelope = (await reply.json()) as { success: boolean; data: { token: string; mailbox: { _id: string } }; error?: { message: string } };
  if (!envelope.success) throw new Error(`sign-in of ${account.email}: ${envelope.error?.message ?? reply.status}`);
  return { email: account.email, token: envelope.data.token, mailboxId: envelope.data.mailbox._id };
}

/** What the accounts store keeps in local storage for these accounts, the first one active. */
export function signedInStorage(...accounts: SignedInAccount[]): Record<string, string> {
  const record = (account: SignedInAccount) => {
    const [name, domain] = account.email.split('@');
    return { email: account.email, token: account.token, name, domain, mailboxId: account.mailboxId, domainId: '' };
  };
  const [active] = accounts.map(record);
  return {
    webmail_accounts: JSON.stringify(accounts.map(record)),
    webmail_active_email: active.email,
    webmail_token: active.token,
    auth_token: active.token,
    webmail_user: JSON.stringify({ email: active.email, domain: active.domain, name: active.name, mailboxId: active.mailboxId, domainId: '' }),
  };
}

/** Stores those entries in the page's origin; the client reads them at its next load. */
export async function storeSignedIn(page: Page, ...accounts: SignedInAccount[]): Promise<void> {
  await page.evaluate((entries) => {
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, signedInStorage(...accounts));
}
