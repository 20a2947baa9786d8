// Recipients, sender and template in a compose window on the real mail page against the
// development mail service: a partial address picked from the suggestions, a pasted address
// committed with a comma, a hostile contact name shown as text, another sender and a template
// chosen, and the service's Sent copy carrying that sender and those recipients.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi, screenshotBothThemes, useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('compose');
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
  const mail = useMailPage({
    browser: { viewport: { width: 1400, height: 900 } },
    before: (service) => service.setOptions({ holdField: 'undoSeconds' }),
    signIn: { timeout: 90_000, untilRows: true },
  });
  beforeAll(async () => {
    // A contact whose name is markup: it must come back as text, never as an element.
    await mailboxApi(mail.page, '/contacts', { method: 'POST', body: { firstName: HOSTILE_NAME, lastName: '', email: 'hostile@quarantine.example' } });
  });

  it('turns a partial address into the picked suggestion and a pasted one into a chip', async () => {
    await mail.page.click('.sidebar-compose');
    await mail.page.locator('.compose-window').waitFor({ timeout: 90_000 });
    await mail.page.click(field);
    await mail.page.keyboard.type('mir');
    const mira = mail.page.locator('.recipient-suggestion[data-email="mira@northwind.example"]');
    await mira.waitFor();
    expect(await mira.textContent()).toContain('Mira Lindqvist');
    await shoot(mail.page, 'recipient-suggestions');
    await mira.click();
    await expect.poll(() => mail.page.inputValue(field)).toBe('');

    await mail.page.keyboard.type('Ops Desk <OPS@Partner.Example>');
    await mail.page.keyboard.press(',');
    const chips = mail.page.locator('.compose-window .compose-to .recipient-chip');
    await expect.poll(() => chips.evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-email')))).toEqual([
      'mira@northwind.example',
      'ops@partner.example',
    ]);
    expect(await mail.page.inputValue(field)).toBe('');

    // Backspace on the empty field takes the last chip back off; the pasted one goes in again.
    await mail.page.keyboard.press('Backspace');
    await expect.poll(() => chips.count()).toBe(1);
    await mail.page.keyboard.type('Ops Desk <ops@partner.example>;');
    await expect.poll(() => chips.count()).toBe(2);
    await shoot(mail.page, 'recipient-chips');
  });

  it('shows a hostile contact name as text', async () => {
    await mail.page.keyboard.type('quarantine');
    const row = mail.page.locator('.recipient-suggestion[data-email="hostile@quarantine.example"]');
    await row.waitFor();
    expect(await row.textContent()).toContain(HOSTILE_NAME);
    expect(await mail.page.locator('.recipient-suggestions img').count()).toBe(0);
    expect(await mail.page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    await mail.page.keyboard.press('Escape');
    await mail.page.fill(field, '');
  });

  it('sends from the picked sender with the picked template to the chosen recipients', async () => {
    await mail.page.click('.compose-window .send-as-button');
    await mail.page.locator('.send-as-list').waitFor();
    await shoot(mail.page, 'sender-picker');
    await mail.page.click(`.send-as-entry:has-text("${SUPPORT_ADDRESS}")`);
    await expect.poll(() => mail.page.textContent('.compose-window .send-as-button')).toContain(SUPPORT_ADDRESS);

    await mail.page.click('.compose-window .template-picker-button');
    const template = mail.page.locator('.template-option', { hasText: 'Meeting follow-up' });
    await template.waitFor();
    await shoot(mail.page, 'template-picker');
    await template.click();
    await expect.poll(() => mail.page.inputValue('.compose-window .compose-subject')).toBe(TEMPLATE_SUBJECT);
    await expect.poll(() => mail.page.textContent('.compose-window .ql-editor')).toContain('Here are the next steps');

    await mail.page.click('.compose-window .compose-send');
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    await mail.service.advanceClock(11_000);
    await expect
      .poll(async () => (await sentMessages(mail.page)).find((message) => message.subject === TEMPLATE_SUBJECT), { timeout: 10_000 })
      .toMatchObject({ from: SUPPORT_ADDRESS, to: ['mira@northwind.example', 'ops@partner.example'], cc: [] });
    expect(mail.errors).toEqual([]);
  });
});
