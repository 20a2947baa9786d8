// AI assistance in a compose window through the real mail page in chromium against the
// development mail service: a written body is translated and put back beside or in place of
// itself, the hourly limit shows in the panel, and without AI the window offers no button.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { e2eMailServiceOrigin } from '../harness/mail-service';
import { serviceFetch } from '../harness/service-fetch';
import { pageSession, screenshotBothThemes, useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';
import { closeAllComposeWindows } from '../harness/compose-close';

const ARTIFACTS = artifactsFolder('compose-ai');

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
  await closeAllComposeWindows(page);
}

describe('AI assistance in the compose window against the development mail service', () => {
  const mail = useMailPage({ browser: { viewport: { width: 1400, height: 900 } }, signIn: { timeout: 90_000, untilRows: true } });

  it('translates the written body and keeps both, the translation after an empty line', async () => {
    await openNewWindowWithBody(mail.page, ['Hello Mira,', 'the figures are <ready> & checked.']);
    await mail.page.locator('.compose-window .ai-assist-button').click();
    await panel(mail.page).waitFor();
    await expect.poll(() => panel(mail.page).locator('.ai-usage-badge').textContent()).toBe('50 / 50 this hour');
    // A new message has nothing to reply to: the panel starts on Translate.
    expect(await panel(mail.page).locator('[data-tab="translate"]').getAttribute('aria-selected')).toBe('true');
    await panel(mail.page).locator('[data-tab="draft"]').click();
    expect(await panel(mail.page).locator('.ai-draft-hint').textContent()).toBe('Open a message to reply to first.');
    expect(await panel(mail.page).locator('.ai-generate').isDisabled()).toBe(true);
    await shoot(mail.page, 'draft-tab');
    await panel(mail.page).locator('[data-tab="translate"]').click();
    expect(await panel(mail.page).locator('.ai-source-text').textContent()).toBe('Hello Mira,\n\nthe figures are <ready> & checked.');

    const control = mail.service;
    await control.clearRequestLog();
    await translateTo(mail.page, 'German');
    await expect.poll(() => panel(mail.page).locator('.ai-translation').textContent()).toBe('[de] Hello Mira,\n\nthe figures are <ready> & checked.');
    await expect.poll(() => panel(mail.page).locator('.ai-usage-badge').textContent()).toBe('49 / 50 this hour');
    const sent = (await control.requestLog()).find((entry) => entry.path.endsWith('/ai/translate'));
    expect(sent?.body).toEqual({ text: 'Hello Mira,\n\nthe figures are <ready> & checked.', targetLanguage: 'de' });

    await shoot(mail.page, 'translate');

    await panel(mail.page).locator('.ai-keep-both').click();
    await expect.poll(() => panel(mail.page).count()).toBe(0);
    await expect.poll(() => paragraphs(mail.page)).toEqual([
      'Hello Mira,', 'the figures are <ready> & checked.', '', '[de] Hello Mira,', 'the figures are <ready> & checked.',
    ]);
    // The service's text went in as text: no element came out of its angle brackets.
    expect(await mail.page.locator('.compose-window .ql-editor ready').count()).toBe(0);
  });

  it('replaces the body with a translation in a freshly opened panel', async () => {
    await closeWindows(mail.page);
    await openNewWindowWithBody(mail.page, ['Bonjour', 'à demain']);
    await mail.page.locator('.compose-window .ai-assist-button').click();
    expect(await panel(mail.page).locator('.ai-translation').textContent()).toBe('Click Translate to see the result.');
    await chooseOption(mail.page, 'ai-source-language', 'French');
    await translateTo(mail.page, 'English');
    await panel(mail.page).locator('.ai-replace').waitFor();
    await panel(mail.page).locator('.ai-replace').click();
    await expect.poll(() => paragraphs(mail.page)).toEqual(['[en] Bonjour', 'à demain']);
    expect(await panel(mail.page).count()).toBe(0);
  });

  it('shows the hourly limit in the panel and keeps the earlier translation', async () => {
    await mail.page.locator('.compose-window .ai-assist-button').click();
    await translateTo(mail.page, 'Spanish');
    await expect.poll(() => panel(mail.page).locator('.ai-translation').textContent()).toBe('[es] [en] Bonjour\n\nà demain');
    // Use up the rest of the hour's requests from outside the page.
    const { token, mailboxId } = await pageSession(mail.page);
    let status = 200;
    while (status === 200) {
      const reply = await serviceFetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${mailboxId}/ai/translate`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ text: 'x', targetLanguage: 'de' }),
      });
      status = reply.status;
    }
    expect(status).toBe(429);

    await translateTo(mail.page, 'Italian');
    await expect.poll(() => panel(mail.page).locator('.ai-error').textContent()).toBe('You have reached the AI request limit for this hour. Try again later.');
    expect(await panel(mail.page).locator('.ai-translation').textContent()).toBe('[es] [en] Bonjour\n\nà demain');
    expect(await panel(mail.page).locator('.ai-translate').isDisabled()).toBe(false);
    await expect.poll(() => panel(mail.page).locator('.ai-usage-badge').textContent()).toBe('0 / 50 this hour');
    await shoot(mail.page, 'limit');
    await panel(mail.page).locator('.ai-assist-close').click();
  });

  it('offers no AI button when the service has AI switched off', async () => {
    await closeWindows(mail.page);
    await mail.service.setOptions({ aiEnabled: false });
    try {
      const configAnswer = mail.page.waitForResponse((response) => response.url().endsWith('/api/mail/ai/config'));
      await mail.page.click('.sidebar-compose');
      expect(await (await configAnswer).json()).toMatchObject({ success: true, data: { enabled: false } });
      await mail.page.locator('.compose-window .compose-attach').waitFor();
      // One more turn of the page's event loop: the answer has been applied.
      await mail.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
      expect(await mail.page.locator('.compose-window .ai-assist-button').count()).toBe(0);
    } finally {
      await mail.service.setOptions({ aiEnabled: true });
    }
    expect(mail.errors).toEqual([]);
  });

  it('says the AI configuration did not load rather than hiding the button as if AI were off', async () => {
    await closeWindows(mail.page);
    await mail.service.injectFault({ kind: 'refuse', status: 500, message: 'AI settings unavailable', method: 'GET', path: '/ai/config', times: 5 });
    try {
      await mail.page.click('.sidebar-compose');
      const button = mail.page.locator('.compose-window .ai-assist-button[data-load-failed="true"]');
      await button.waitFor({ timeout: 15_000 });
      expect(await button.getAttribute('title')).toBe("AI Assist didn't load: AI settings unavailable");
      expect(await button.isDisabled()).toBe(true);
      await shoot(mail.page, 'config-failed');
    } finally {
      await mail.service.clearFaults();
    }
  });
});
