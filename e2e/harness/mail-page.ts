// The mail page in chromium against the run's development mail service: the run's workspace
// page in a fresh browser context, signed in as a returning user is (the account the sign-in
// form would have kept, in the page's storage before its first load), and the service's
// mailbox endpoints called with the page's own token, so that suites judge the screens by the
// service's records. `useMailPage()` gives a suite all of it, opened before its tests and
// closed after them. Suites that test the sign-in form walk it themselves (`signIn()`).
import type { Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { newWatchedPage, type BrowserSession } from './browser';
import { openBrowser, type ContextOptions } from './run-browser';
import { DEMO_ACCOUNTS, e2eMailService, e2eMailServiceOrigin, resetMailService, type MailServiceControl } from './mail-service';
import { serviceFetch } from './service-fetch';
import { apiSignInAsForm, storeSignedIn, type Account, type MailboxSession } from './sign-in';
import { serveWorkspaceFixture, type FixtureServer } from '../workspace/fixture-server';

export { apiSignIn, type Account, type MailboxSession } from './sign-in';

interface MailPage {
  server: FixtureServer;
  browser: BrowserSession;
  page: Page;
  /** Uncaught errors of `page`, in order. */
  errors: string[];
}

/** The run's workspace page, which talks to the run's service, and a fresh page in a fresh browser context. */
async function openMailPage(options: ContextOptions = {}): Promise<MailPage> {
  const server = await serveWorkspaceFixture();
  try {
    const browser = await openBrowser(options);
    return { server, browser, ...(await newWatchedPage(browser)) };
  } catch (error) {
    // Nothing of it reaches the suite, so nothing of it would be closed there.
    await server.close();
    throw error;
  }
}

/** Closes whatever openMailPage got to open, then puts the service back to its seeded mailboxes. */
async function closeMailPage(opened: { browser?: BrowserSession; server?: FixtureServer }): Promise<void> {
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

export interface SignInOptions {
  /** The demo account when absent. */
  account?: Account;
  /** For each wait: on a busy machine the first page of a suite takes a while. */
  timeout?: number;
  /** Waits until the list shows its first row. */
  untilRows?: boolean;
  /**
   * `false` stores the sign-in without loading the mail page: for a suite whose every test starts
   * by loading its own screen, so a first load of the inbox would only be thrown away. The
   * service has then accepted the account (the stored session comes from its sign-in), and the
   * page stands on a file of the origin, where its storage and `mailboxApi` reach the session.
   */
  firstLoad?: boolean;
}

/** From the start page through the sign-in form to the mail page. */
export async function signIn(page: Page, origin: string, options: SignInOptions = {}): Promise<void> {
  const wait = options.timeout === undefined ? {} : { timeout: options.timeout };
  await page.goto(`${origin}/`, wait);
  await page.waitForURL('**/webmail/login', wait);
  await submitSignIn(page, options.account ?? DEMO_ACCOUNTS[0]);
  await page.waitForURL('**/webmail', wait);
  if (options.untilRows) await page.locator('.message-row[data-row-id]').first().waitFor(wait);
}

/**
 * The account signed in as the sign-in form keeps it, in the page origin's storage, for the
 * client's next load: a device that kept its sign-in, whatever page it opens first.
 */
export async function keepSignedIn(page: Page, origin: string, options: Pick<SignInOptions, 'account' | 'timeout'> = {}): Promise<void> {
  const account = await apiSignInAsForm(options.account ?? DEMO_ACCOUNTS[0]);
  // A static file of the page's origin reaches its storage without starting the client.
  await page.goto(`${origin}/velmora-mail-icon.svg`, options.timeout === undefined ? {} : { timeout: options.timeout });
  await storeSignedIn(page, account);
}

/**
 * The mail page of a device that keeps the account signed in, as a returning user opens it:
 * the account as the sign-in form would have stored it, then the mail page's first load.
 */
async function openSignedIn(page: Page, origin: string, options: SignInOptions = {}): Promise<void> {
  const wait = options.timeout === undefined ? {} : { timeout: options.timeout };
  await keepSignedIn(page, origin, options);
  if (options.firstLoad === false) return;
  await page.goto(`${origin}/webmail`, wait);
  // The workspace's own top bar: a refused sign-in would have gone to the sign-in page instead.
  await page.getByTestId('topbar-title').waitFor({ state: 'attached', ...wait });
  if (options.untilRows) await page.locator('.message-row[data-row-id]').first().waitFor(wait);
}

export interface MailPageSuiteOptions {
  /** Launch and context options of the browser (viewport, locale, time zone, downloads). */
  browser?: ContextOptions;
  /** The size the seeded mailboxes are reset to; the service's default when absent. */
  size?: number;
  /** Runs after the reset, before the page opens: service options, mail sent over the API. */
  before?: (service: MailServiceControl) => Promise<void>;
  /** Which account is signed in and how long to wait; `false` leaves the page blank for a suite that signs in itself. */
  signIn?: SignInOptions | false;
}

/** What `useMailPage()` opened; readable from the suite's hooks and tests on. */
export interface MailPageSuite {
  readonly page: Page;
  /** Origin of the mail page's server. */
  readonly origin: string;
  readonly browser: BrowserSession;
  /** Uncaught errors of `page`, in order. */
  readonly errors: string[];
  /** Control of the run's development mail service. */
  readonly service: MailServiceControl;
}

/**
 * The set-up of a suite on the mail page: before its tests, the service back at its seeded
 * mailboxes, the run's workspace page in a fresh browser context and, unless told otherwise,
 * the demo account signed in and its mail page open; after them, all of it closed and the service reset again.
 * Call it in a `describe` body; the hooks it adds run before the suite's own.
 */
export function useMailPage(options: MailPageSuiteOptions = {}): MailPageSuite {
  let opened: MailPage | undefined;
  beforeAll(async () => {
    await resetMailService({ size: options.size });
    await options.before?.(e2eMailService());
    opened = await openMailPage(options.browser);
    if (options.signIn !== false) await openSignedIn(opened.page, opened.server.origin, options.signIn);
  });
  afterAll(() => closeMailPage(opened ?? {}));

  const current = (): MailPage => {
    if (!opened) throw new Error('the mail page opens in beforeAll: read it in hooks and tests, not in the describe body');
    return opened;
  };
  return {
    get page() {
      return current().page;
    },
    get origin() {
      return current().server.origin;
    },
    get browser() {
      return current().browser;
    },
    get errors() {
      return current().errors;
    },
    get service() {
      return e2eMailService();
    },
  };
}

/** The signed-in account's token and mailbox, as the page stored them. */
export function pageSession(page: Page): Promise<MailboxSession> {
  return page.evaluate(() => ({
    token: localStorage.getItem('webmail_token') ?? '',
    mailboxId: (JSON.parse(localStorage.getItem('webmail_user') ?? '{}') as { mailboxId?: string }).mailboxId ?? '',
  }));
}

/**
 * Calls an endpoint of the mailbox (`path` after its id, "" for the mailbox itself) as a
 * signed-in page or a session, and answers the reply's data. A refused call throws, so a
 * suite fails where the service said no rather than on the missing data later.
 */
export async function mailboxApi<T>(as: Page | MailboxSession, path: string, init: { method?: string; body?: unknown } = {}): Promise<T> {
  const { token, mailboxId } = 'mailboxId' in as ? as : await pageSession(as);
  const reply = await serviceFetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${mailboxId}${path}`, {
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

/** For suites that open their own contexts: the page signed in as a returning user opens it. */
export { openSignedIn };
