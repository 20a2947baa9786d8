// The signatures, composing, inbox-behaviour and keyboard sections through the real mail page in
// chromium against the development mail service: each main path ends in the mailbox's settings
// record on the service, and every section is drawn in both themes.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { e2eMailServiceOrigin, resetMailService } from '../harness/mail-service';
import { closeMailPage, mailboxApi, openMailPage, signIn, storeTheme, type FixtureServer } from '../harness/mail-page';
import { openSection, sectionShown } from './settings-page';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/', import.meta.url));
const SECTIONS = ['signatures', 'composing', 'inbox', 'keyboard'];

interface StoredSignature {
  id: string;
  name: string;
  html: string;
  isDefaultNew: boolean;
  isDefaultReply: boolean;
  insertBeforeQuote: boolean;
}

/** The mailbox's settings record as the service holds it. */
const storedSettings = async (page: Page) => (await mailboxApi<{ settings: Record<string, unknown> }>(page, '/settings')).settings;
const storedSignatures = async (page: Page) => ((await storedSettings(page)).signatures ?? []) as StoredSignature[];

async function saveAndWait(page: Page): Promise<void> {
  const toasts = await page.locator('.toast-card', { hasText: 'Settings saved' }).count();
  await page.click('[data-testid="settings-save"]');
  await expect.poll(() => page.locator('.toast-card', { hasText: 'Settings saved' }).count()).toBeGreaterThan(toasts);
}

describe('the signatures, composing, inbox and keyboard sections against the development mail service', () => {
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    for (const key of SECTIONS) mkdirSync(`${ARTIFACTS}settings-${key}`, { recursive: true });
    await resetMailService();
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1200, height: 900 } }));
    await signIn(page, server.origin);
  });
  afterAll(() => closeMailPage({ browser, server }));

  it('creates, formats, defaults and deletes signatures, storing only cleaned bodies', async () => {
    await openSection(page, server.origin, 'signatures');
    // The mailbox starts with one signature holding both defaults.
    const seeded = page.locator('[data-signature="sig-1"]');
    await seeded.waitFor();
    expect(await seeded.locator('[data-badge]').allTextContents()).toEqual(['New', 'Reply']);
    // Loading a body into the editor is not an edit, even where the editor would write it otherwise.
    await page.locator('.ql-editor', { hasText: 'Dana Demo' }).waitFor();
    await page.waitForTimeout(200);
    expect(await page.locator('[data-testid="settings-save"]').isDisabled()).toBe(true);
    expect(await seeded.locator('[data-testid="signature-preview"]').innerHTML()).toBe('<p>Best regards,<br>Dana Demo</p>');

    await page.click('[data-testid="new-signature"]');
    expect(await page.inputValue('#signature-name')).toBe('Signature 2');
    await page.locator('[data-signature]:nth-child(2) [data-testid="signature-preview-empty"]').waitFor();
    expect(await page.locator('[data-signature]:nth-child(2) [data-badge]').count()).toBe(0);
    await page.fill('#signature-name', 'Work');
    await page.click('.ql-editor');
    await page.keyboard.type('Anna Berg');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Velmora Mail');
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('Shift+End');
    await page.click('.ql-toolbar .ql-bold');
    await page.click('label[for="signature-default-reply"]');
    await page.click('label[for="signature-before-quote"]');
    expect(await page.locator('[data-badge="reply"]').count()).toBe(1);
    await page.screenshot({ path: `${ARTIFACTS}settings-signatures/editing-light.png`, fullPage: true });
    await saveAndWait(page);
    await expect.poll(async () => (await storedSignatures(page)).map((entry) => [entry.name, entry.isDefaultNew, entry.isDefaultReply, entry.insertBeforeQuote])).toEqual([
      ['Default', true, false, true],
      ['Work', false, true, false],
    ]);
    const [seededStored, work] = await storedSignatures(page);
    expect(seededStored.html).toBe('<p>Best regards,<br>Dana Demo</p>');
    expect(work.id).toMatch(/^sig_[0-9a-z]+$/);
    expect(work.html).toBe('<p><strong>Anna Berg</strong></p><p>Velmora Mail</p>');

    // After a reload the editor shows the stored body and nothing is left to save.
    await page.reload();
    await sectionShown(page, 'signatures');
    await page.click(`[data-signature="${work.id}"]`);
    await page.locator('.ql-editor strong', { hasText: 'Anna Berg' }).waitFor();
    expect(await page.locator(`[data-signature="${work.id}"] [data-testid="signature-preview"] strong`).textContent()).toBe('Anna Berg');
    expect(await page.locator('[data-testid="settings-save"]').isDisabled()).toBe(true);

    // Deleting stores the list at once, with no default handed on.
    await page.click('[data-testid="signature-delete"]');
    await expect.poll(async () => (await storedSignatures(page)).map((entry) => [entry.name, entry.isDefaultReply])).toEqual([['Default', false]]);
    expect(await page.locator('[data-badge="reply"]').count()).toBe(0);
    expect(await page.locator('[data-signature="sig-1"]').getAttribute('aria-pressed')).toBe('true');
    await page.click('[data-testid="signature-delete"]');
    await page.locator('[data-testid="signatures-empty"]').waitFor();
    await expect.poll(async () => (await storedSignatures(page)).length).toBe(0);
  });

  it('never runs script from a stored signature body', async () => {
    const { token, mailboxId } = await page.evaluate(() => ({
      token: localStorage.getItem('webmail_token') ?? '',
      mailboxId: (JSON.parse(localStorage.getItem('webmail_user') ?? '{}') as { mailboxId?: string }).mailboxId ?? '',
    }));
    const hostile = { id: 'sig_hostile', name: 'Hostile', html: '<p>Hi<img src="x" onerror="window.__hit = true"></p>', isDefaultNew: true, isDefaultReply: true, insertBeforeQuote: true };
    await fetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${mailboxId}/settings`, {
      method: 'PUT',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ signatures: [hostile] }),
    });
    await openSection(page, server.origin, 'signatures');
    await page.locator('[data-signature="sig_hostile"]').waitFor();
    await page.locator('.ql-editor', { hasText: 'Hi' }).waitFor();
    await page.waitForTimeout(300);
    expect(await page.evaluate(() => (window as { __hit?: boolean }).__hit ?? false)).toBe(false);
    await page.fill('#signature-name', 'Cleaned');
    await saveAndWait(page);
    await expect.poll(async () => (await storedSignatures(page))[0]?.name).toBe('Cleaned');
    expect((await storedSignatures(page))[0].html).not.toContain('onerror');
  });

  it('stores the undo-send window as a number and the reply-all guard', async () => {
    await openSection(page, server.origin, 'composing');
    expect(await page.locator('#composing-undo-10').isChecked()).toBe(true);
    await page.click('label[for="composing-undo-30"]');
    await page.click('#composing-reply-all-guard');
    await page.click('label[for="composing-reply-reply-all"]');
    await saveAndWait(page);
    await expect.poll(async () => (await storedSettings(page)).undoSendSeconds).toBe(30);
    expect(await storedSettings(page)).toMatchObject({ replyAllGuard: true, defaultReplyBehavior: 'reply-all' });
  });

  it('asks for notification permission on choosing a mode and stores the inbox choices', async () => {
    await openSection(page, server.origin, 'inbox');
    await page.click('label[for="inbox-style-starred-first"]');
    await page.click('label[for="inbox-notifications-new"]');
    // Headless chromium answers the prompt itself with a refusal.
    await page.locator('[data-testid="permission-warning"]', { hasText: 'Browser blocked notifications for this site' }).waitFor();
    await page.screenshot({ path: `${ARTIFACTS}settings-inbox/blocked-light.png`, fullPage: true });
    await saveAndWait(page);
    await expect.poll(async () => (await storedSettings(page)).inboxType).toBe('starred-first');
    expect((await storedSettings(page)).desktopNotifications).toBe('new');

    // Allowed in the browser's own settings, then Re-check.
    await browser.context.grantPermissions(['notifications'], { origin: server.origin });
    await page.click('[data-testid="permission-recheck"]');
    await page.locator('[data-testid="permission-enabled"]').waitFor();
    await page.click('[data-testid="send-test-notification"]');
    await page.click('label[for="inbox-notifications-off"]');
    expect(await page.locator('[data-testid="permission-warning"], [data-testid="permission-enabled"]').count()).toBe(0);
  });

  it('turns shortcuts on and shows the cheatsheet, which a click outside closes', async () => {
    await openSection(page, server.origin, 'keyboard');
    await page.click('[data-testid="open-cheatsheet"]');
    const sheet = page.locator('[data-testid="cheatsheet"]');
    await sheet.waitFor();
    // Only keys the workspace acts on are listed (no l, b or z).
    expect(await sheet.locator('[data-shortcut]').count()).toBe(14);
    await page.screenshot({ path: `${ARTIFACTS}settings-keyboard/cheatsheet-light.png` });
    await sheet.locator('h3').click();
    expect(await sheet.isVisible()).toBe(true);
    await page.mouse.click(20, 20);
    await sheet.waitFor({ state: 'detached' });

    await page.click('#keyboard-shortcuts-enabled');
    await saveAndWait(page);
    await expect.poll(async () => (await storedSettings(page)).keyboardShortcutsEnabled).toBe(true);
  });

  it('draws every section in both themes', async () => {
    for (const theme of ['light', 'dark']) {
      await storeTheme(page, theme);
      for (const key of SECTIONS) {
        await openSection(page, server.origin, key);
        if (key === 'inbox') await page.click('label[for="inbox-notifications-new"]');
        await page.waitForTimeout(300);
        await page.screenshot({ path: `${ARTIFACTS}settings-${key}/${key}-${theme}.png`, fullPage: true });
        if (key === 'keyboard') {
          await page.click('[data-testid="open-cheatsheet"]');
          await page.locator('[data-testid="cheatsheet"]').waitFor();
          await page.screenshot({ path: `${ARTIFACTS}settings-keyboard/cheatsheet-${theme}.png` });
        }
      }
    }
    const narrow = await browser.context.newPage();
    await narrow.setViewportSize({ width: 390, height: 800 });
    await openSection(narrow, server.origin, 'signatures');
    await narrow.waitForTimeout(300);
    await narrow.screenshot({ path: `${ARTIFACTS}settings-signatures/narrow-dark.png`, fullPage: true });
    await narrow.close();
    await storeTheme(page, 'light');
    expect(errors).toEqual([]);
  });
});
