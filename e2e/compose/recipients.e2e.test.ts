// Recipients, sender and template in a compose window on the real mail page against the
// development mail service: a partial address picked from the suggestions, a pasted address
// committed with a comma, a hostile contact name shown as text, another sender and a template
// chosen, and the service's Sent copy carrying that sender and those recipients.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { e2eMailServiceOrigin, mailServiceControl, resetMailService } from '../harness/mail-service';
import { closeMailPage, mailboxApi, openMailPage, screenshotBothThemes, signIn, type FixtureServer } from '../harness/mail-page';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/compose/', import.meta.url));
const HOSTILE_NAME = '<img src=x onerror="window.__pwned=1">';
const SUPPORT_ADDRESS = 'dana.support@velmora.test';
const TEMPLATE_SUBJECT = 'Follow-up: our meeting';

const field = '.compose-window .compose-to input';

interface SentRecord {
  subject: string;
  from: string;
  to: string[];
  cc: string[];
}

async function sentMessages(page: Page): Promise<SentRecord[]> {
  const data = await mailboxApi<{ messages: SentRecord[] }>(page, '/messages?folder=Sent&perPage=200');
  return data.messages;
}

const shoot = (page: Page, name: string) => screenshotBothThemes(page, `${ARTIFACTS}${name}`);

describe('recipients, sender and template in a compose window against the development mail service', () => {
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await resetMailService();
    await mailServiceControl(e2eMailServiceOrigin()).setOptions({ holdField: 'undoSeconds' });
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1400, height: 900 } }));
    await signIn(page, server.origin, { timeout: 90_000, untilRows: true });
    // A contact whose name is markup: it must come back as text, never as an element.
    await mailboxApi(page, '/contacts', { method: 'POST', body: { firstName: HOSTILE_NAME, lastName: '', email: 'hostile@quarantine.example' } });
  });
  afterAll(() => closeMailPage({ browser, server }));

  it('turns a partial address into the picked suggestion and a pasted one into a chip', async () => {
    await page.click('.sidebar-compose');
    await page.locator('.compose-window').waitFor({ timeout: 90_000 });
    await page.click(field);
    await page.keyboard.type('mir');
    const mira = page.locator('.recipient-suggestion[data-email="mira@northwind.example"]');
    await mira.waitFor();
    expect(await mira.textContent()).toContain('Mira Lindqvist');
    await shoot(page, 'recipient-suggestions');
    await mira.click();
    await expect.poll(() => page.inputValue(field)).toBe('');

    await page.keyboard.type('Ops Desk <OPS@Partner.Example>');
    await page.keyboard.press(',');
    const chips = page.locator('.compose-window .compose-to .recipient-chip');
    await expect.poll(() => chips.evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-email')))).toEqual([
      'mira@northwind.example',
      'ops@partner.example',
    ]);
    expect(await page.inputValue(field)).toBe('');

    // Backspace on the empty field takes the last chip back off; the pasted one goes in again.
    await page.keyboard.press('Backspace');
    await expect.poll(() => chips.count()).toBe(1);
    await page.keyboard.type('Ops Desk <ops@partner.example>;');
    await expect.poll(() => chips.count()).toBe(2);
    await shoot(page, 'recipient-chips');
  });

  it('shows a hostile contact name as text', async () => {
    await page.keyboard.type('quarantine');
    const row = page.locator('.recipient-suggestion[data-email="hostile@quarantine.example"]');
    await row.waitFor();
    expect(await row.textContent()).toContain(HOSTILE_NAME);
    expect(await page.locator('.recipient-suggestions img').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    await page.keyboard.press('Escape');
    await page.fill(field, '');
  });

  it('sends from the picked sender with the picked template to the chosen recipients', async () => {
    await page.click('.compose-window .send-as-button');
    await page.locator('.send-as-list').waitFor();
    await shoot(page, 'sender-picker');
    await page.click(`.send-as-entry:has-text("${SUPPORT_ADDRESS}")`);
    await expect.poll(() => page.textContent('.compose-window .send-as-button')).toContain(SUPPORT_ADDRESS);

    await page.click('.compose-window .template-picker-button');
    const template = page.locator('.template-option', { hasText: 'Meeting follow-up' });
    await template.waitFor();
    await shoot(page, 'template-picker');
    await template.click();
    await expect.poll(() => page.inputValue('.compose-window .compose-subject')).toBe(TEMPLATE_SUBJECT);
    await expect.poll(() => page.textContent('.compose-window .ql-editor')).toContain('Here are the next steps');

    await page.click('.compose-window .compose-send');
    await expect.poll(() => page.locator('.compose-window').count()).toBe(0);
    await mailServiceControl(e2eMailServiceOrigin()).advanceClock(11_000);
    await expect
      .poll(async () => (await sentMessages(page)).find((message) => message.subject === TEMPLATE_SUBJECT), { timeout: 10_000 })
      .toMatchObject({ from: SUPPORT_ADDRESS, to: ['mira@northwind.example', 'ops@partner.example'], cc: [] });
    expect(errors).toEqual([]);
  });
});
