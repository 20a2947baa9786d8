// Accounts in chromium against the development mail service: sign in, add a second account,
// switch, sign one out (its offline database goes, the other's stays), sign all out, with the
// storage keys after each step; and screenshots of the login page and the add-account tiles.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { submitSignIn } from '../harness/mail-page';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, resetMailService } from '../harness/mail-service';
import { serveAccountsFixture } from './fixture-server';
import { artifactsFolder } from '../harness/artifacts';
import { useBrowserSuite } from '../harness/browser-suite';
import { settledScreenshot } from '../harness/settled';

const ARTIFACTS = artifactsFolder('accounts');
const [DEMO, ALEX] = DEMO_ACCOUNTS;

interface StoredKeys {
  accounts: { email: string; mailboxId: string; token: string }[] | null;
  active: string | null;
  webmailToken: string | null;
  authToken: string | null;
  user: { email: string; mailboxId: string; name: string } | null;
  databases: string[];
}

async function storedKeys(page: Page): Promise<StoredKeys> {
  return page.evaluate(async () => {
    const json = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null');
    const databases = (await indexedDB.databases()).map((db) => db.name ?? '').filter((name) => name.startsWith('velmora-mail-'));
    return {
      accounts: json('webmail_accounts'),
      active: localStorage.getItem('webmail_active_email'),
      webmailToken: localStorage.getItem('webmail_token'),
      authToken: localStorage.getItem('auth_token'),
      user: json('webmail_user'),
      databases: databases.sort(),
    };
  });
}

/** Runs an action that reloads the page and waits for the new page's offline copy. */
async function reloadingAction(page: Page, action: () => Promise<void>): Promise<void> {
  const loaded = page.waitForEvent('load');
  await action();
  await loaded;
  await page.waitForSelector('.offline-ready');
}

async function signIn(page: Page, email: string, password: string): Promise<void> {
  await submitSignIn(page, { email, password });
  await page.waitForURL('**/webmail');
  await page.waitForSelector('.offline-ready');
}

describe('accounts against the development mail service', () => {
  const fixture = useBrowserSuite({ serve: () => serveAccountsFixture(e2eMailServiceOrigin()), browser: { viewport: { width: 1100, height: 900 } } });
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    await resetMailService();
    ({ page, errors } = await fixture.newPage());
  });

  it('signs in, adds a second account, switches, signs one out and then all', async () => {
    await page.goto(`${fixture.origin}/`);
    await page.waitForURL('**/webmail/login');
    await page.getByRole('heading', { name: 'Sign in to your mailbox' }).waitFor();

    // A wrong password is reported and nothing is stored.
    await submitSignIn(page, { email: DEMO.email, password: 'wrong' });
    await page.locator('[role="alert"]').waitFor();
    expect((await storedKeys(page)).webmailToken).toBeNull();

    await signIn(page, DEMO.email, DEMO.password);
    const afterFirst = await storedKeys(page);
    expect(afterFirst.accounts?.map((a) => [a.email, a.mailboxId])).toEqual([[DEMO.email, 'mbx0001']]);
    expect(afterFirst).toMatchObject({ active: DEMO.email, databases: ['velmora-mail-mbx0001'] });
    expect(afterFirst.webmailToken).toBe(afterFirst.accounts?.[0].token);
    expect(afterFirst.authToken).toBe(afterFirst.webmailToken);
    expect(afterFirst.user).toMatchObject({ email: DEMO.email, mailboxId: 'mbx0001', name: DEMO.displayName });
    // The team mailbox is delegated to the demo user.
    await page.reload();
    await page.locator('[data-account="team@velmora.test"][data-delegated="yes"]').waitFor();

    await page.click('.add-account');
    await page.waitForURL('**/webmail/login?add=1');
    await page.locator('[data-tile="velmora"][aria-checked="true"]').waitFor();
    await signIn(page, ALEX.email.toUpperCase(), ALEX.password);
    const afterSecond = await storedKeys(page);
    expect(afterSecond.accounts?.map((a) => a.email)).toEqual([DEMO.email, ALEX.email.toUpperCase()]);
    expect(afterSecond).toMatchObject({ active: ALEX.email.toUpperCase(), databases: ['velmora-mail-mbx0001', 'velmora-mail-mbx0002'] });
    expect(afterSecond.user?.mailboxId).toBe('mbx0002');
    const [demoToken, alexToken] = afterSecond.accounts!.map((a) => a.token);
    expect(afterSecond.webmailToken).toBe(alexToken);

    // Signing in again in another case replaces the entry.
    await page.goto(`${fixture.origin}/webmail/login?add=1`);
    await signIn(page, ALEX.email, ALEX.password);
    const again = await storedKeys(page);
    expect(again.accounts?.map((a) => a.email)).toEqual([DEMO.email, ALEX.email]);

    await reloadingAction(page, () => page.click(`[data-account="${DEMO.email}"] .switch`));
    await page.locator('.active-account', { hasText: DEMO.email }).waitFor();
    const switched = await storedKeys(page);
    expect(switched).toMatchObject({ active: DEMO.email, webmailToken: demoToken, authToken: demoToken });
    expect(switched.user?.mailboxId).toBe('mbx0001');

    // Signing out the active account: its offline copy goes, the other account takes over.
    await reloadingAction(page, () => page.click(`[data-account="${DEMO.email}"] .sign-out`));
    await page.locator('.active-account', { hasText: ALEX.email }).waitFor();
    const afterSignOut = await storedKeys(page);
    expect(afterSignOut.accounts?.map((a) => a.email)).toEqual([ALEX.email]);
    expect(afterSignOut.databases).toEqual(['velmora-mail-mbx0002']);
    expect(afterSignOut).toMatchObject({ active: ALEX.email, user: { email: ALEX.email, mailboxId: 'mbx0002' } });
    expect(afterSignOut.webmailToken).toBe(afterSignOut.accounts?.[0].token);

    await page.click('.sign-out-all');
    await page.waitForURL('**/webmail/login');
    expect(await storedKeys(page)).toEqual({ accounts: [], active: null, webmailToken: null, authToken: null, user: null, databases: [] });

    // Signed out, the workspace sends back to the login page.
    await page.goto(`${fixture.origin}/webmail`);
    await page.waitForURL('**/webmail/login');
    expect(errors).toEqual([]);
  });

  it.each(['light', 'dark'])('screenshots the login page and the add-account tiles, %s', async (theme) => {
    await page.goto(`${fixture.origin}/webmail/login`);
    await page.evaluate((value) => {
      localStorage.clear();
      localStorage.setItem('velmora.theme', value);
    }, theme);
    await page.reload();
    await page.getByRole('heading', { name: 'Sign in to your mailbox' }).waitFor();
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(theme === 'dark');
    await page.screenshot({ path: `${ARTIFACTS}login-${theme}.png` });

    await signIn(page, DEMO.email, DEMO.password);
    await page.goto(`${fixture.origin}/webmail/login?add=1`);
    await page.click('[data-tile="other"]');
    await page.fill('#ra-email', 'me@gmx.de');
    await page.press('#ra-email', 'Tab');
    expect(await page.inputValue('#ra-host')).toBe('imap.gmx.net');
    await page.click('#ra-security');
    await page.click('[role="option"]:has-text("None")');
    await page.locator('.insecure-warning').waitFor();
    await settledScreenshot(page, { path: `${ARTIFACTS}add-account-other-${theme}.png`, fullPage: true });

    await page.click('[data-tile="velmora"]');
    await page.locator('[data-tile="velmora"][aria-checked="true"]').waitFor();
    // Once the tiles' colour transition has finished.
    await settledScreenshot(page, { path: `${ARTIFACTS}add-account-${theme}.png`, fullPage: true });
    await page.evaluate(() => localStorage.clear());
  });
});
