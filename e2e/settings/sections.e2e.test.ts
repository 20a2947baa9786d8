// The signatures, composing, inbox-behaviour and keyboard sections through the real mail page in
// chromium against the development mail service: each main path ends in the mailbox's settings
// record on the service, and every section is drawn in both themes.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { e2eMailServiceOrigin } from '../harness/mail-service';
import { serviceFetch } from '../harness/service-fetch';
import { mailboxApi, storeTheme, useMailPage } from '../harness/mail-page';
import { SMALL_MAILBOX } from '../refusals/small-mailbox';
import { onNarrowScreen, openSection, sectionShown, showSection } from './settings-page';
import { settledScreenshot } from '../harness/settled';
import { followSystemTheme, inBothThemes } from '../harness/themes';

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
  // An earlier test's toasts may still show and close on their own while this one opens, so a
  // count can stay level: wait for a toast that was not there before the press.
  await page.evaluate(() => document.querySelectorAll('.toast-card').forEach((toast) => toast.setAttribute('data-before-save', '')));
  await page.click('[data-testid="settings-save"]');
  await page.locator('.toast-card:not([data-before-save])', { hasText: 'Settings saved' }).first().waitFor();
}

describe('the signatures, composing, inbox and keyboard sections against the development mail service', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 900 } }, signIn: { firstLoad: false } });
  beforeAll(() => {
    for (const key of SECTIONS) mkdirSync(`${ARTIFACTS}settings-${key}`, { recursive: true });
  });

  it('creates, formats, defaults and deletes signatures, storing only cleaned bodies', async () => {
    await openSection(mail.page, mail.origin, 'signatures');
    // The mailbox starts with one signature holding both defaults.
    const seeded = mail.page.locator('[data-signature="sig-1"]');
    await seeded.waitFor();
    expect(await seeded.locator('[data-badge]').allTextContents()).toEqual(['New', 'Reply']);
    // Loading a body into the editor is not an edit, even where the editor would write it otherwise.
    await mail.page.locator('.ql-editor', { hasText: 'Dana Demo' }).waitFor();
    await mail.page.waitForTimeout(200);
    expect(await mail.page.locator('[data-testid="settings-save"]').isDisabled()).toBe(true);
    expect(await seeded.locator('[data-testid="signature-preview"]').innerHTML()).toBe('<p>Best regards,<br>Dana Demo</p>');

    await mail.page.click('[data-testid="new-signature"]');
    expect(await mail.page.inputValue('#signature-name')).toBe('Signature 2');
    await mail.page.locator('[data-signature]:nth-child(2) [data-testid="signature-preview-empty"]').waitFor();
    expect(await mail.page.locator('[data-signature]:nth-child(2) [data-badge]').count()).toBe(0);
    await mail.page.fill('#signature-name', 'Work');
    await mail.page.click('.ql-editor');
    await mail.page.keyboard.type('Anna Berg');
    await mail.page.keyboard.press('Enter');
    await mail.page.keyboard.type('Velmora Mail');
    await mail.page.keyboard.press('Control+Home');
    await mail.page.keyboard.press('Shift+End');
    await mail.page.click('.ql-toolbar .ql-bold');
    await mail.page.click('label[for="signature-default-reply"]');
    await mail.page.click('label[for="signature-before-quote"]');
    expect(await mail.page.locator('[data-badge="reply"]').count()).toBe(1);
    await mail.page.screenshot({ path: `${ARTIFACTS}settings-signatures/editing-light.png`, fullPage: true });
    await saveAndWait(mail.page);
    await expect.poll(async () => (await storedSignatures(mail.page)).map((entry) => [entry.name, entry.isDefaultNew, entry.isDefaultReply, entry.insertBeforeQuote])).toEqual([
      ['Default', true, false, true],
      ['Work', false, true, false],
    ]);
    const [seededStored, work] = await storedSignatures(mail.page);
    expect(seededStored.html).toBe('<p>Best regards,<br>Dana Demo</p>');
    expect(work.id).toMatch(/^sig_[0-9a-z]+$/);
    expect(work.html).toBe('<p><strong>Anna Berg</strong></p><p>Velmora Mail</p>');

    // After a reload the editor shows the stored body and nothing is left to save.
    await mail.page.reload();
    await sectionShown(mail.page, 'signatures');
    await mail.page.click(`[data-signature="${work.id}"]`);
    await mail.page.locator('.ql-editor strong', { hasText: 'Anna Berg' }).waitFor();
    expect(await mail.page.locator(`[data-signature="${work.id}"] [data-testid="signature-preview"] strong`).textContent()).toBe('Anna Berg');
    expect(await mail.page.locator('[data-testid="settings-save"]').isDisabled()).toBe(true);

    // Deleting stores the list at once, with no default handed on.
    await mail.page.click('[data-testid="signature-delete"]');
    await expect.poll(async () => (await storedSignatures(mail.page)).map((entry) => [entry.name, entry.isDefaultReply])).toEqual([['Default', false]]);
    expect(await mail.page.locator('[data-badge="reply"]').count()).toBe(0);
    expect(await mail.page.locator('[data-signature="sig-1"]').getAttribute('aria-pressed')).toBe('true');
    await mail.page.click('[data-testid="signature-delete"]');
    await mail.page.locator('[data-testid="signatures-empty"]').waitFor();
    await expect.poll(async () => (await storedSignatures(mail.page)).length).toBe(0);
  });

  it('never runs script from a stored signature body', async () => {
    const { token, mailboxId } = await mail.page.evaluate(() => ({
      token: localStorage.getItem('webmail_token') ?? '',
      mailboxId: (JSON.parse(localStorage.getItem('webmail_user') ?? '{}') as { mailboxId?: string }).mailboxId ?? '',
    }));
    const hostile = { id: 'sig_hostile', name: 'Hostile', html: '<p>Hi<img src="x" onerror="window.__hit = true"></p>', isDefaultNew: true, isDefaultReply: true, insertBeforeQuote: true };
    await serviceFetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${mailboxId}/settings`, {
      method: 'PUT',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ signatures: [hostile] }),
    });
    await openSection(mail.page, mail.origin, 'signatures');
    await mail.page.locator('[data-signature="sig_hostile"]').waitFor();
    await mail.page.locator('.ql-editor', { hasText: 'Hi' }).waitFor();
    await mail.page.waitForTimeout(300);
    expect(await mail.page.evaluate(() => (window as { __hit?: boolean }).__hit ?? false)).toBe(false);
    await mail.page.fill('#signature-name', 'Cleaned');
    await saveAndWait(mail.page);
    await expect.poll(async () => (await storedSignatures(mail.page))[0]?.name).toBe('Cleaned');
    expect((await storedSignatures(mail.page))[0].html).not.toContain('onerror');
  });

  it('stores the undo-send window as a number and the reply-all guard', async () => {
    await showSection(mail.page, mail.origin, 'composing');
    expect(await mail.page.locator('#composing-undo-10').isChecked()).toBe(true);
    await mail.page.click('label[for="composing-undo-30"]');
    await mail.page.click('#composing-reply-all-guard');
    await mail.page.click('label[for="composing-reply-reply-all"]');
    await saveAndWait(mail.page);
    await expect.poll(async () => (await storedSettings(mail.page)).undoSendSeconds).toBe(30);
    expect(await storedSettings(mail.page)).toMatchObject({ replyAllGuard: true, defaultReplyBehavior: 'reply-all' });
  });

  it('asks for notification permission on choosing a mode and stores the inbox choices', async () => {
    await showSection(mail.page, mail.origin, 'inbox');
    await mail.page.click('label[for="inbox-style-starred-first"]');
    await mail.page.click('label[for="inbox-notifications-new"]');
    // Headless chromium answers the prompt itself with a refusal.
    await mail.page.locator('[data-testid="permission-warning"]', { hasText: 'Browser blocked notifications for this site' }).waitFor();
    await mail.page.screenshot({ path: `${ARTIFACTS}settings-inbox/blocked-light.png`, fullPage: true });
    await saveAndWait(mail.page);
    await expect.poll(async () => (await storedSettings(mail.page)).inboxType).toBe('starred-first');
    expect((await storedSettings(mail.page)).desktopNotifications).toBe('new');

    // Allowed in the browser's own settings, then Re-check.
    await mail.browser.context.grantPermissions(['notifications'], { origin: mail.origin });
    await mail.page.click('[data-testid="permission-recheck"]');
    await mail.page.locator('[data-testid="permission-enabled"]').waitFor();
    await mail.page.click('[data-testid="send-test-notification"]');
    await mail.page.click('label[for="inbox-notifications-off"]');
    expect(await mail.page.locator('[data-testid="permission-warning"], [data-testid="permission-enabled"]').count()).toBe(0);
  });

  it('turns shortcuts on and shows the cheatsheet, which a click outside closes', async () => {
    await showSection(mail.page, mail.origin, 'keyboard');
    await mail.page.click('[data-testid="open-cheatsheet"]');
    const sheet = mail.page.locator('[data-testid="cheatsheet"]');
    await sheet.waitFor();
    // Only keys the workspace acts on are listed (no l, b or z).
    expect(await sheet.locator('[data-shortcut]').count()).toBe(14);
    await mail.page.screenshot({ path: `${ARTIFACTS}settings-keyboard/cheatsheet-light.png` });
    await sheet.locator('h3').click();
    expect(await sheet.isVisible()).toBe(true);
    await mail.page.mouse.click(20, 20);
    await sheet.waitFor({ state: 'detached' });

    await mail.page.click('#keyboard-shortcuts-enabled');
    await saveAndWait(mail.page);
    await expect.poll(async () => (await storedSettings(mail.page)).keyboardShortcutsEnabled).toBe(true);
  });

  describe('draws every section in both themes', () => {
    // One load that leaves the theme to the system; the sections are then reached from the menu.
    beforeAll(async () => {
      await followSystemTheme(mail.page);
      await openSection(mail.page, mail.origin, SECTIONS[0]);
    });

    it.each(SECTIONS)('%s', async (key) => {
      await showSection(mail.page, mail.origin, key);
      if (key === 'inbox') await mail.page.click('label[for="inbox-notifications-new"]');
      await inBothThemes(mail.page, (theme) => settledScreenshot(mail.page, { path: `${ARTIFACTS}settings-${key}/${key}-${theme}.png`, fullPage: true }));
      if (key === 'keyboard') {
        await mail.page.click('[data-testid="open-cheatsheet"]');
        await mail.page.locator('[data-testid="cheatsheet"]').waitFor();
        await inBothThemes(mail.page, (theme) => settledScreenshot(mail.page, { path: `${ARTIFACTS}settings-keyboard/cheatsheet-${theme}.png` }));
      }
      expect(mail.errors).toEqual([]);
    });

    it('signatures on a narrow screen', async () => {
      await storeTheme(mail.page, 'dark');
      try {
        await onNarrowScreen(mail.page, async (narrow) => {
          await openSection(narrow, mail.origin, 'signatures');
          await settledScreenshot(narrow, { path: `${ARTIFACTS}settings-signatures/narrow-dark.png`, fullPage: true });
        });
      } finally {
        await storeTheme(mail.page, 'light');
      }
      expect(mail.errors).toEqual([]);
    });
  });
});
