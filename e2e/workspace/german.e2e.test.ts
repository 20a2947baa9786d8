// The app for a German user, through the real pages in chromium against the development mail
// service: a browser set to German signs in on a German login page, and a mailbox set to German
// shows a German workspace (the texts composed in script too: the list's range and dates, the
// storage line, the reader's folder chip, transfer and offline texts), with screenshots of each screen.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { DEMO_ACCOUNTS, mailServiceControl, e2eMailServiceOrigin, resetMailService } from '../harness/mail-service';
import { closeMailPage, mailboxApi, openMailPage, storeTheme, type FixtureServer } from '../harness/mail-page';
import { openSection } from '../settings/settings-page';
import { rows } from './message-rows';

/** Dates as German writes them in the list: "9:05", "2. März", "31. Dez. 2025". */
const GERMAN_LIST_DATE = /^(\d{1,2}:\d{2}|\d{1,2}\. \S+( \d{4})?)$/;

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
    // Texts built in script: the page range, the row dates and the storage line.
    expect((await page.locator('.list-count').innerText()).trim()).toMatch(/^1-50 von [\d.]+\+?$/);
    const dates = await page.locator('.message-row-date').allInnerTexts();
    expect(dates.length).toBeGreaterThan(0);
    expect(dates.filter((date) => !GERMAN_LIST_DATE.test(date.trim()))).toEqual([]);
    expect(await page.getByTestId('sidebar-storage').innerText()).toMatch(/^\d+(,\d)? (B|KB|MB|GB) von 5,0 GB/);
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

  it('names the folder of an open message in German', async () => {
    await reload();
    await rows(page).first().click();
    const chip = page.locator('[data-folder-badge]');
    await chip.waitFor();
    expect(await chip.innerText()).toBe('Posteingang');
    await page.screenshot({ path: `${ARTIFACTS}de-reader-folder-chip.png` });
  });

  it('shows an upload and the offline panel in German', async () => {
    await openSection(page, server.origin, 'data');
    // The service holds the upload a moment, so its progress line stays on screen.
    await mailServiceControl(e2eMailServiceOrigin()).injectFault({ kind: 'delay', path: '/import-mbox', delayMs: 1500 });
    const eml = `From: a@example.com\nSubject: Upload ${'x'.repeat(2000)}\n\nHallo\n`;
    await page.locator('[data-part="mbox-file"]').setInputFiles({ name: 'one.eml', mimeType: 'message/rfc822', buffer: Buffer.from(eml) });
    const progress = page.locator('[data-part="progress-text"]');
    await progress.waitFor();
    expect(await progress.innerText()).toMatch(/^(\d+(,\d+)? (B|KB) von \d+(,\d+)? (B|KB)|Wird auf dem Server verarbeitet…)$/);
    await page.locator('[data-part="import-emails"]').scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${ARTIFACTS}de-upload-progress.png` });
    await page.locator('[data-part="import-result"]').waitFor();

    const panel = page.locator('[data-section="offline"]');
    await panel.scrollIntoViewIfNeeded();
    const text = await panel.innerText();
    expect(text).toContain('Offline-Modus');
    expect(text).not.toMatch(/\b(Saving|of|bytes|Last|days)\b/);
    await page.screenshot({ path: `${ARTIFACTS}de-offline-panel.png` });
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
