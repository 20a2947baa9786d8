// Signing in over the service's API alone, with no page, and the local-storage entries the
// client keeps for a signed-in account, for suites that start a page already signed in.
import type { Page } from 'playwright-core';
import { e2eMailServiceOrigin } from './mail-service';
import { serviceFetch } from './service-fetch';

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
  /** The name the account goes by; the address's local part when absent. */
  name?: string;
  domainId?: string;
}

interface LoginReply {
  token: string;
  mailbox: { _id: string; displayName?: string; domainId?: string };
}

async function login(account: Account, origin: string): Promise<LoginReply> {
  const reply = await serviceFetch(`${origin}/api/mail/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  const envelope = (await reply.json()) as { success: boolean; data: LoginReply; error?: { message: string } };
  if (!envelope.success) throw new Error(`sign-in of ${account.email}: ${envelope.error?.message ?? reply.status}`);
  return envelope.data;
}

/** Signs in to the run's service, or to the one at `origin`. */
export async function apiSignIn(account: Account, origin = e2eMailServiceOrigin()): Promise<SignedInAccount> {
  const { token, mailbox } = await login(account, origin);
  return { email: account.email, token, mailboxId: mailbox._id };
}

/**
 * Signs in to the run's service and answers the account as the sign-in form keeps it: named
 * as the service names the mailbox, with its domain.
 */
export async function apiSignInAsForm(account: Account): Promise<SignedInAccount> {
  const { token, mailbox } = await login(account, e2eMailServiceOrigin());
  return { email: account.email, token, mailboxId: mailbox._id, name: mailbox.displayName || undefined, domainId: mailbox.domainId };
}

/** What the accounts store keeps in local storage for these accounts, the first one active. */
export function signedInStorage(...accounts: SignedInAccount[]): Record<string, string> {
  const record = (account: SignedInAccount) => {
    const [localPart, domain] = account.email.split('@');
    return { email: account.email, token: account.token, name: account.name ?? localPart, domain, mailboxId: account.mailboxId, domainId: account.domainId ?? '' };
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
