// The app for a German user, through the real pages in chromium against the development mail
// service: a browser set to German signs in on a German login page, and a mailbox set to German
// shows a German workspace (the texts composed in script too: the list's range and dates, the
// storage line, the reader's folder chip, transfer and offline texts), with screenshots of each screen.
import { readdirSync, readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { followSystemTheme, settledInBothThemes } from '../harness/themes';
import { openSection } from '../settings/settings-page';
import { rows } from './message-rows';
import { artifactsFolder } from '../harness/artifacts';

/** Dates as German writes them in the list: "9:05", "2. März", "31. Dez. 2025". */
const GERMAN_LIST_DATE = /^(\d{1,2}:\d{2}|\d{1,2}\. \S+( \d{4})?)$/;

const ARTIFACTS = artifactsFolder('workspace');

/**
 * Words of the English interface that the German one never writes (checked against the German
 * catalogue below) and that the demo mailbox's own mail does not hold: one of them on a German
 * screen is a text that escaped the catalogue.
 */
const ENGLISH_ONLY = [
  'Settings', 'Cancel', 'Loading', 'Compose', 'Inbox', 'Refresh', 'Close', 'Delete', 'Save', 'Forward', 'Unread', 'Today', 'Send',
  'Network', 'Shortcuts', 'Keyboard', 'Filters', 'Signatures', 'Profile', 'Advanced', 'Create', 'Month', 'Week', 'Show',
  'Hide', 'Apply', 'Remove', 'Add', 'Edit', 'Storage', 'Undo', 'Select', 'Selected', 'Next', 'Previous', 'Print', 'Emails',
  'Theme', 'Density', 'Invalid',
];
const ENGLISH_WORD = new RegExp(`\\b(${ENGLISH_ONLY.join('|')})\\b`, 'g');

/** Every German catalogue text, to keep the list above honest. */
function germanCatalogue(): string {
  const folder = new URL('../../web/i18n/catalogues/de/', import.meta.url);
  return readdirSync(folder).map((file) => readFileSync(new URL(file, folder), 'utf8')).join('\n');
}

/** What the screen shows and says: its visible text and the labels, titles and placeholders of its elements. */
function screenTexts(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const attributes = [...document.querySelectorAll('[aria-label], [title], [placeholder], [alt]')].flatMap((element) =>
      ['aria-label', 'title', 'placeholder', 'alt'].map((name) => element.getAttribute(name) ?? '').filter(Boolean),
    );
    return [document.body.innerText, ...attributes];
  });
}

/** The English-only words on screen, each with what it stood in. */
async function englishOn(page: Page): Promise<string[]> {
  return (await screenTexts(page)).flatMap((text) =>
    [...text.matchAll(ENGLISH_WORD)].map((match) => `${match[1]} in "${text.slice(Math.max(0, match.index - 30), match.index + 30).replace(/\s+/g, ' ')}"`),
  );
}
const [DEMO] = DEMO_ACCOUNTS;

describe('the app in German', () => {
  async function reload(): Promise<void> {
    await mail.page.reload();
    await rows(mail.page).first().waitFor();
  }

  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 }, locale: 'de-DE' }, signIn: false });

  it('signs in on a German login page', async () => {
    await mail.page.goto(`${mail.origin}/`, { timeout: 60_000 });
    await mail.page.waitForURL('**/webmail/login', { timeout: 60_000 });
    await mail.page.locator('.login-page h1').waitFor();
    expect(await mail.page.locator('.login-page h1').innerText()).toBe('Melde dich bei deinem Postfach an');
    expect(await mail.page.locator('.sign-in-submit').innerText()).toBe('Anmelden');
    expect(await mail.page.evaluate(() => document.documentElement.lang)).toBe('de');
    await mail.page.screenshot({ path: `${ARTIFACTS}de-login.png` });
    // The service refuses in its own English; the page says it in German.
    await mail.page.fill('#webmail-login-email', DEMO.email);
    await mail.page.fill('#webmail-login-password', `${DEMO.password}-wrong`);
    await mail.page.click('.sign-in-submit');
    expect(await mail.page.locator('.sign-in-error').innerText()).toBe('Falsche E-Mail-Adresse oder falsches Passwort');
    expect(await englishOn(mail.page)).toEqual([]);
    await mail.page.screenshot({ path: `${ARTIFACTS}de-login-refused.png` });
    await mail.page.fill('#webmail-login-password', DEMO.password);
    await mail.page.click('.sign-in-submit');
    await mail.page.waitForURL('**/webmail');
    await rows(mail.page).first().waitFor();
  });

  it('shows the mail page in German, in both themes', async () => {
    await mailboxApi(mail.page, '/settings', { method: 'PUT', body: { settings: { language: 'de' } } });
    await followSystemTheme(mail.page);
    await reload();
    await expect.poll(() => mail.page.evaluate(() => document.documentElement.lang)).toBe('de');
    expect(await mail.page.getByTestId('topbar-title').innerText()).toBe('Posteingang');
    const sidebar = await mail.page.getByTestId('mail-folder-sidebar').innerText();
    for (const word of ['Verfassen', 'Posteingang', 'Gesendet', 'Papierkorb', 'ORDNER', 'LABELS']) expect(sidebar).toContain(word);
    // Texts built in script: the page range, the row dates and the storage line.
    expect((await mail.page.locator('.list-count').innerText()).trim()).toMatch(/^1-50 von [\d.]+\+?$/);
    const dates = await mail.page.locator('.message-row-date').allInnerTexts();
    expect(dates.length).toBeGreaterThan(0);
    expect(dates.filter((date) => !GERMAN_LIST_DATE.test(date.trim()))).toEqual([]);
    expect(await mail.page.getByTestId('sidebar-storage').innerText()).toMatch(/^\d+(,\d)? (B|KB|MB|GB) von 5,0 GB/);
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}de-mail-page-${theme}.png`);
  });

  it('walks the main screens in German without an English word', async () => {
    expect(germanCatalogue().match(ENGLISH_WORD) ?? []).toEqual([]);
    await mailboxApi(mail.page, '/settings', { method: 'PUT', body: { settings: { language: 'de', keyboardShortcutsEnabled: true } } });
    const found: Record<string, string[]> = {};
    const look = async (screen: string) => {
      found[screen] = await englishOn(mail.page);
      await mail.page.screenshot({ path: `${ARTIFACTS}de-walk-${screen}.png` });
    };

    await reload();
    await look('list');
    expect(await mail.page.locator('.list-scroller[role="grid"]').getAttribute('aria-label')).toBe('Posteingang');
    await rows(mail.page).first().click();
    await mail.page.locator('[data-email-view]').waitFor();
    await look('reader');

    await mail.page.keyboard.press('Control+K');
    await mail.page.getByTestId('command-palette').waitFor();
    await look('palette');
    await mail.page.locator('[data-command="compose"]').click();
    await mail.page.locator('.compose-window').waitFor();
    await look('compose');
    await mail.page.locator('.compose-window .compose-close').click();
    await mail.page.locator('.compose-window').waitFor({ state: 'detached' });

    await mail.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await mail.page.keyboard.press('Shift+?');
    await mail.page.getByTestId('keyboard-help').waitFor();
    await look('keyboard-help');
    await mail.page.keyboard.press('Escape');

    await mail.page.goto(`${mail.origin}/webmail?tool=calendar`);
    await mail.page.locator('.calendar-create').waitFor();
    await look('calendar');
    await mail.page.click('.calendar-create');
    await mail.page.locator('.calendar-editor').waitFor();
    await look('calendar-editor');
    await mail.page.keyboard.press('Escape');

    await mail.page.goto(`${mail.origin}/webmail?tool=contacts`);
    await mail.page.locator('[data-testid="contacts-view"]').waitFor();
    await look('contacts');

    await openSection(mail.page, mail.origin, 'profile');
    const sections = await mail.page.locator('.settings-list [data-section]').evaluateAll((buttons) => buttons.map((button) => button.getAttribute('data-section') ?? ''));
    expect(sections.length).toBeGreaterThan(10);
    for (const section of sections) {
      await mail.page.click(`.settings-list [data-section="${section}"]`);
      await mail.page.locator(`[data-section-view="${section}"]`).waitFor();
      // A section that loads its own records shows them before it is read.
      await expect.poll(() => mail.page.locator('.settings-detail .animate-spin, .settings-detail .animate-pulse').count(), { timeout: 10_000 }).toBe(0);
      await look(`settings-${section}`);
    }
    // A settings save reports in German.
    await mail.page.click('.settings-list [data-section="keyboard"]');
    await mail.page.click('#keyboard-custom-shortcuts');
    await mail.page.click('[data-testid="settings-save"]');
    await mail.page.locator('.toast-card').first().waitFor();
    await look('settings-saved');

    expect(Object.fromEntries(Object.entries(found).filter(([, words]) => words.length > 0))).toEqual({});
    expect(await mail.page.locator('.toast-card').first().innerText()).toContain('Einstellungen gespeichert');
    expect(mail.errors).toEqual([]);
  }, 180_000);

  it('reports a mail action in German, with the count in its own form', async () => {
    // The walk before ends wherever it stopped.
    await mail.page.goto(`${mail.origin}/webmail`);
    await mailboxApi(mail.page, '/settings', { method: 'PUT', body: { settings: { keyboardShortcutsEnabled: true } } });
    await reload();
    await mail.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await mail.page.keyboard.press('j');
    await mail.page.keyboard.press('e');
    const toast = mail.page.locator('.toast-card', { hasText: 'Archiviert' });
    await toast.waitFor();
    expect(await toast.innerText()).toMatch(/\d+ E-Mails?/);
    await mail.page.screenshot({ path: `${ARTIFACTS}de-action-toast.png` });
  });

  it('names the folder of an open message in German', async () => {
    await reload();
    await rows(mail.page).first().click();
    const chip = mail.page.locator('[data-folder-badge]');
    await chip.waitFor();
    expect(await chip.innerText()).toBe('Posteingang');
    await mail.page.screenshot({ path: `${ARTIFACTS}de-reader-folder-chip.png` });
  });

  it('shows an upload and the offline panel in German', async () => {
    await openSection(mail.page, mail.origin, 'data');
    // The service keeps its answer until the picture is taken, so the progress line stays on screen.
    await mail.service.injectFault({ kind: 'hold', path: '/import-mbox' });
    const eml = `From: a@example.com\nSubject: Upload ${'x'.repeat(2000)}\n\nHallo\n`;
    await mail.page.locator('[data-part="mbox-file"]').setInputFiles({ name: 'one.eml', mimeType: 'message/rfc822', buffer: Buffer.from(eml) });
    const progress = mail.page.locator('[data-part="progress-text"]');
    await progress.waitFor();
    expect(await progress.innerText()).toMatch(/^(\d+(,\d+)? (B|KB) von \d+(,\d+)? (B|KB)|Wird auf dem Server verarbeitet…)$/);
    await mail.page.locator('[data-part="import-emails"]').scrollIntoViewIfNeeded();
    await mail.page.screenshot({ path: `${ARTIFACTS}de-upload-progress.png` });
    await expect.poll(() => mail.service.releaseAnswers()).toBeGreaterThan(0);
    await mail.page.locator('[data-part="import-result"]').waitFor();

    const panel = mail.page.locator('[data-section="offline"]');
    await panel.scrollIntoViewIfNeeded();
    const text = await panel.innerText();
    expect(text).toContain('Offline-Modus');
    expect(text).not.toMatch(/\b(Saving|of|bytes|Last|days)\b/);
    await mail.page.screenshot({ path: `${ARTIFACTS}de-offline-panel.png` });
  });

  it('shows a message with blocked images and the compose window', async () => {
    const found = await mailboxApi<{ messages: { filename: string }[] }>(mail.page, '/search', {
      method: 'POST',
      body: { q: 'subject:"Northwind monthly"', folder: 'anywhere', limit: 5 },
    });
    await mail.page.goto(`${mail.origin}/webmail?msg=${encodeURIComponent(found.messages[0].filename)}`);
    await mail.page.locator('[data-images-banner]').waitFor();
    await mail.page.screenshot({ path: `${ARTIFACTS}de-images-banner.png` });

    await mail.page.getByTestId('mail-folder-sidebar').getByText('Verfassen').click();
    await mail.page.locator('.compose-window').waitFor();
    await mail.page.screenshot({ path: `${ARTIFACTS}de-compose.png` });
    expect(mail.errors).toEqual([]);
  });
});
