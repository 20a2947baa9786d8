// AI assistance in a compose window through the real mail page in chromium against the
// development mail service: a written body is translated and put back beside or in place of
// itself, the hourly limit shows in the panel, and without AI the window offers no button.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { e2eMailServiceOrigin, mailServiceControl, resetMailService } from '../harness/mail-service';
import { closeMailPage, openMailPage, pageSession, screenshotBothThemes, signIn, type FixtureServer } from '../harness/mail-page';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/compose-ai/', import.meta.url));

const panel = (page: Page) => page.locator('.compose-window .ai-assist-panel');
const paragraphs = (page: Page) => page.locator('.compose-window .ql-editor p').allTextContents();

async function openNewWindowWithBody(page: Page, lines: string[]): Promise<void> {
  await page.click('.sidebar-compose');
  await page.locator('.compose-window .ql-editor').waitFor();
  await page.click('.compose-window .ql-editor');
  // Whatever the window started with (the mailbox signature) goes: the body is these lines.
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Delete');
  for (const [index, line] of lines.entries()) {
    if (index > 0) await page.keyboard.press('Enter');
    await page.keyboard.type(line);
  }
  await expect.poll(() => paragraphs(page)).toEqual(lines);
}

async function chooseOption(page: Page, fieldId: string, label: string): Promise<void> {
  await page.click(`#${fieldId}`);
  await page.locator(`.select-list .select-option`, { hasText: label }).first().click();
}

async function translateTo(page: Page, language: string): Promise<void> {
  await chooseOption(page, 'ai-target-language', language);
  await page.click('.ai-translate');
}

const shoot = (page: Page, name: string) => screenshotBothThemes(page, `${ARTIFACTS}${name}`);

async function closeWindows(page: Page): Promise<void> {
  // A closed window slides out before it leaves the page: close each once, then wait.
  const open = page.locator('.compose-window:not(.compose-leave-active) .compose-close');
  for (let count = await open.count(); count > 0; count--) await open.first().click();
  await expect.poll(() => page.locator('.compose-window').count()).toBe(0);
}

describe('AI assistance in the compose window against the development mail service', () => {
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await resetMailService();
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1400, height: 900 } }));
    await signIn(page, server.origin, { timeout: 90_000, untilRows: true });
  });
  afterAll(() => closeMailPage({ browser, server }));

  it('translates the written body and keeps both, the translation after an empty line', async () => {
    await openNewWindowWithBody(page, ['Hello Mira,', 'the figures are <ready> & checked.']);
    await page.locator('.compose-window .ai-assist-button').click();
    await panel(page).waitFor();
    await expect.poll(() => panel(page).locator('.ai-usage-badge').textContent()).toBe('50 / 50 this hour');
    // A new message has nothing to reply to: the panel starts on Translate.
    expect(await panel(page).locator('[data-tab="translate"]').getAttribute('aria-selected')).toBe('true');
    await panel(page).locator('[data-tab="draft"]').click();
    expect(await panel(page).locator('.ai-draft-hint').textContent()).toBe('Open a message to reply to first.');
    expect(await panel(page).locator('.ai-generate').isDisabled()).toBe(true);
    await shoot(page, 'draft-tab');
    await panel(page).locator('[data-tab="translate"]').click();
    expect(await panel(page).locator('.ai-source-text').textContent()).toBe('Hello Mira,\n\nthe figures are <ready> & checked.');

    const control = mailServiceControl(e2eMailServiceOrigin());
    await control.clearRequestLog();
    await translateTo(page, 'German');
    await expect.poll(() => panel(page).locator('.ai-translation').textContent()).toBe('[de] Hello Mira,\n\nthe figures are <ready> & checked.');
    await expect.poll(() => panel(page).locator('.ai-usage-badge').textContent()).toBe('49 / 50 this hour');
    const sent = (await control.requestLog()).find((entry) => entry.path.endsWith('/ai/translate'));
    expect(sent?.body).toEqual({ text: 'Hello Mira,\n\nthe figures are <ready> & checked.', targetLanguage: 'de' });

    await shoot(page, 'translate');

    await panel(page).locator('.ai-keep-both').click();
    await expect.poll(() => panel(page).count()).toBe(0);
    await expect.poll(() => paragraphs(page)).toEqual([
      'Hello Mira,', 'the figures are <ready> & checked.', '', '[de] Hello Mira,', 'the figures are <ready> & checked.',
    ]);
    // The service's text went in as text: no element came out of its angle brackets.
    expect(await page.locator('.compose-window .ql-editor ready').count()).toBe(0);
  });

  it('replaces the body with a translation in a freshly opened panel', async () => {
    await closeWindows(page);
    await openNewWindowWithBody(page, ['Bonjour', 'à demain']);
    await page.locator('.compose-window .ai-assist-button').click();
    expect(await panel(page).locator('.ai-translation').textContent()).toBe('Click Translate to see the result.');
    await chooseOption(page, 'ai-source-language', 'French');
    await translateTo(page, 'English');
    await panel(page).locator('.ai-replace').waitFor();
    await panel(page).locator('.ai-replace').click();
    await expect.poll(() => paragraphs(page)).toEqual(['[en] Bonjour', 'à demain']);
    expect(await panel(page).count()).toBe(0);
  });

  it('shows the hourly limit in the panel and keeps the earlier translation', async () => {
    await page.locator('.compose-window .ai-assist-button').click();
    await translateTo(page, 'Spanish');
    await expect.poll(() => panel(page).locator('.ai-translation').textContent()).toBe('[es] [en] Bonjour\n\nà demain');
    // Use up the rest of the hour's requests from outside the page.
    const { token, mailboxId } = await pageSession(page);
    let status = 200;
    while (status === 200) {
      const reply = await fetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${mailboxId}/ai/translate`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ text: 'x', targetLanguage: 'de' }),
      });
      status = reply.status;
    }
    expect(status).toBe(429);

    await translateTo(page, 'Italian');
    await expect.poll(() => panel(page).locator('.ai-error').textContent()).toBe('You have reached the AI request limit for this hour. Try again later.');
    expect(await panel(page).locator('.ai-translation').textContent()).toBe('[es] [en] Bonjour\n\nà demain');
    expect(await panel(page).locator('.ai-translate').isDisabled()).toBe(false);
    await expect.poll(() => panel(page).locator('.ai-usage-badge').textContent()).toBe('0 / 50 this hour');
    await shoot(page, 'limit');
    await panel(page).locator('.ai-assist-close').click();
  });

  it('offers no AI button when the service has AI switched off', async () => {
    await closeWindows(page);
    await mailServiceControl(e2eMailServiceOrigin()).setOptions({ aiEnabled: false });
    try {
      const configAnswer = page.waitForResponse((response) => response.url().endsWith('/api/mail/ai/config'));
      await page.click('.sidebar-compose');
      expect(await (await configAnswer).json()).toMatchObject({ success: true, data: { enabled: false } });
      await page.locator('.compose-window .compose-attach').waitFor();
      // One more turn of the page's event loop: the answer has been applied.
      await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
      expect(await page.locator('.compose-window .ai-assist-button').count()).toBe(0);
    } finally {
      await mailServiceControl(e2eMailServiceOrigin()).setOptions({ aiEnabled: true });
    }
    expect(errors).toEqual([]);
  });
});
