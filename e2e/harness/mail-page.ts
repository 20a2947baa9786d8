// The mail page in chromium against the run's development mail service: the workspace fixture
// served live, signed in through the form as a user would, and the service's mailbox
// endpoints called with the page's own token, so that suites judge the screens by the
// service's records.
import type { Page } from 'playwright-core';
import { launchBrowser, type BrowserOptions, type BrowserSession } from './browser';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, resetMailService } from './mail-service';
import { serveWorkspaceFixture, type FixtureServer } from '../workspace/fixture-server';

export type { FixtureServer };

export interface Account {
  email: string;
  password: string;
}

export interface MailboxSession {
  token: string;
  mailboxId: string;
}

export interface MailPage {
  server: FixtureServer;
  browser: BrowserSession;
  page: Page;
  /** Uncaught errors of `page`, in order. */
  errors: string[];
}

/** The workspace fixture on a dev server that talks to the run's service, and a fresh page in a new browser. */
export async function openMailPage(options: BrowserOptions = {}): Promise<MailPage> {
  const server = await serveWorkspaceFixture(e2eMailServiceOrigin());
  const browser = await launchBrowser(options);
  const page = await browser.context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return { server, browser, page, errors };
}

/** Closes whatever openMailPage got to open, then puts the service back to its seeded mailboxes. */
export async function closeMailPage(opened: { browser?: BrowserSession; server?: FixtureServer }): Promise<void> {
  await opened.browser?.close();
  await opened.server?.close();
  await resetMailService();
}

/** Fills the sign-in form with the account and submits it. */
export async function submitSignIn(page: Page, account: Account): Promise<void> {
  await page.fill('#webmail-login-email', account.email);
  await page.fill('#webmail-login-password', account.password);
  await page.click('button:has-text("Sign In")');
}

/**
 * From the start page through the sign-in form to the mail page, as the demo account unless
 * told otherwise; with `untilRows`, until the list shows its first row. `timeout` covers each
 * wait: the first page of a cold dev server compiles the client, which on a busy machine takes
 * a while.
 */
export async function signIn(page: Page, origin: string, options: { account?: Account; timeout?: number; untilRows?: boolean } = {}): Promise<void> {
  const wait = options.timeout === undefined ? {} : { timeout: options.timeout };
  await page.goto(`${origin}/`, wait);
  await page.waitForURL('**/webmail/login', wait);
  await submitSignIn(page, options.account ?? DEMO_ACCOUNTS[0]);
  await page.waitForURL('**/webmail', wait);
  if (options.untilRows) await page.locator('.message-row[data-row-id]').first().waitFor(wait);
}

/** The signed-in account's token and mailbox, as the page stored them. */
export function pageSession(page: Page): Promise<MailboxSession> {
  return page.evaluate(() => ({
    token: localStorage.getItem('webmail_token') ?? '',
    mailboxId: (JSON.parse(localStorage.getItem('webmail_user') ?? '{}') as { mailboxId?: string }).mailboxId ?? '',
  }));
}

/** Signs in over the service's API alone, with no page. */
export async function apiSignIn(account: Account): Promise<MailboxSession> {
  const reply = await fetch(`${e2eMailServiceOrigin()}/api/mail/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  const data = ((await reply.json()) as { data: { token: string; mailbox: { _id: string } } }).data;
  return { token: data.token, mailboxId: data.mailbox._id };
}

/**
 * Calls an endpoint of the mailbox (`path` after its id, "" for the mailbox itself) as a
 * signed-in page or a session, and answers the reply's data. A refused call throws, so a
 * suite fails where the service said no rather than on the missing data later.
 */
export async function mailboxApi<T>(as: Page | MailboxSession, path: string, init: { method?: string; body?: unknown } = {}): Promise<T> {
  const { token, mailboxId } = 'mailboxId' in as ? as : await pageSession(as);
  const reply = await fetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${mailboxId}${path}`, {
    method: init.method ?? 'GET',
    headers: { Authorization: `Bearer ${token}`, ...(init.body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: init.body === undefined ? undefined : JSON.stringify(init.body),
  });
  const envelope = (await reply.json()) as { success: boolean; data: T; error?: { message: string } };
  if (!envelope.success) throw new Error(`${init.method ?? 'GET'} ${path}: ${envelope.error?.message ?? reply.status}`);
  return envelope.data;
}

/** The page as it stands, then with the dark theme class, to `<prefix>-light.png` and `<prefix>-dark.png`. */
export async function screenshotBothThemes(page: Page, prefix: string): Promise<void> {
  await page.screenshot({ path: `${prefix}-light.png` });
  await page.evaluate(() => document.documentElement.classList.add('dark'));
  await page.screenshot({ path: `${prefix}-dark.png` });
  await page.evaluate(() => document.documentElement.classList.remove('dark'));
}

/** Stores the theme the client reads at start; it shows from the next load on. */
export async function storeTheme(page: Page, theme: string): Promise<void> {
  await page.evaluate((value) => localStorage.setItem('velmora.theme', value), theme);
}
