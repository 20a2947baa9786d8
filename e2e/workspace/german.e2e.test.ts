// The app for a German user, through the real pages in chromium against the development mail
// service: a browser set to German signs in on a German login page, and a mailbox set to German
// shows a German workspace, with screenshots of each screen.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { DEMO_ACCOUNTS, resetMailService } from '../harness/mail-service';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { closeMailPage, mailboxApi, openMailPage, storeTheme, type FixtureServer } from '../harness/mail-page';
import { rows } from './message-rows';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/workspace/', import.meta.url));
const [DEMO] = DEMO_ACCOUNTS;

describe('the app in German', () => {
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];

  async function reload(): Promise<void> {
    await page.reload();
    await rows(page).first().waitFor();
  }

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await resetMailService({ size: DEFAULT_SIZE });
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1280, height: 860 }, locale: 'de-DE' }));
  });
  afterAll(() => closeMailPage({ browser, server }));

  it('signs in on a German login page', async () => {
    await page.goto(`${server.origin}/`, { timeout: 60_000 });
    await page.waitForURL('**/webmail/login', { timeout: 60_000 });
    await page.locator('.login-page h1').waitFor();
    expect(await page.locator('.login-page h1').innerText()).toBe('Melde dich bei deinem Postfach an');
    expect(await page.locator('.sign-in-submit').innerText()).toBe('Anmelden');
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('de');
    await page.screenshot({ path: `${ARTIFACTS}de-login.png` });
    await page.fill('#webmail-login-email', DEMO.email);
    await page.fill('#webmail-login-password', DEMO.password);
    await page.click('.sign-in-submit');
    await page.waitForURL('**/webmail');
    await rows(page).first().waitFor();
  });

  it('shows the mail page in German, in both themes', async () => {
    await mailboxApi(page, '/settings', { method: 'PUT', body: { settings: { language: 'de' } } });
    await reload();
    await expect.poll(() => page.evaluate(() => document.documentElement.lang)).toBe('de');
    expect(await page.getByTestId('topbar-title').innerText()).toBe('Posteingang');
    const sidebar = await page.getByTestId('mail-folder-sidebar').innerText();
    for (const word of ['Verfassen', 'Posteingang', 'Gesendet', 'Papierkorb', 'ORDNER', 'LABELS']) expect(sidebar).toContain(word);
    await page.screenshot({ path: `${ARTIFACTS}de-mail-page-light.png` });
    await storeTheme(page, 'dark');
    await reload();
    await page.screenshot({ path: `${ARTIFACTS}de-mail-page-dark.png` });
    await storeTheme(page, 'light');
    await reload();
  });

  it('reports a mail action in German, with the count in its own form', async () => {
    await mailboxApi(page, '/settings', { method: 'PUT', body: { settings: { keyboardShortcutsEnabled: true } } });
    await reload();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('j');
    await page.keyboard.press('e');
    const toast = page.locator('.toast-card', { hasText: 'Archiviert' });
    await toast.waitFor();
    expect(await toast.innerText()).toMatch(/\d+ E-Mails?/);
    await page.screenshot({ path: `${ARTIFACTS}de-action-toast.png` });
  });

  it('shows a message with blocked images and the compose window', async () => {
    const found = await mailboxApi<{ messages: { filename: string }[] }>(page, '/search', {
      method: 'POST',
      body: { q: 'subject:"Northwind monthly"', folder: 'anywhere', limit: 5 },
    });
    await page.goto(`${server.origin}/webmail?msg=${encodeURIComponent(found.messages[0].filename)}`);
    await page.locator('[data-images-banner]').waitFor();
    await page.screenshot({ path: `${ARTIFACTS}de-images-banner.png` });

    await page.getByTestId('mail-folder-sidebar').getByText('Verfassen').click();
    await page.locator('.compose-window').waitFor();
    await page.screenshot({ path: `${ARTIFACTS}de-compose.png` });
    expect(errors).toEqual([]);
  });
});
