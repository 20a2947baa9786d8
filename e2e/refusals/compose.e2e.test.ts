// Changes made from the composer and its assistant while the development mail service refuses
// them: whatever was typed stays in the window, and nothing claims it went out.
import { describe, expect, it } from 'vitest';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { closeAllComposeWindows } from '../harness/compose-close';
import { artifactsFolder } from '../harness/artifacts';
import { closeToasts, reloadInbox, sweepChangeRows, toast, REASON } from './change-row';
import { COMPOSE_CHANGES, writeMessage } from './compose-rows';
import { SMALL_MAILBOX } from './small-mailbox';

interface StoredTemplate { id: string; name?: string; subject?: string }
const storedTemplates = async (mail: { page: import('playwright-core').Page }) =>
  ((await mailboxApi<{ settings: { templates?: StoredTemplate[] } }>(mail.page, '/settings')).settings.templates ?? []).map((t) => t.subject);

describe('compose changes the service refuses', () => {
  const mail = useMailPage({
    size: SMALL_MAILBOX,
    browser: { viewport: { width: 1400, height: 900 } },
    // Sends are held for undo, so a cancel has something to take back.
    before: (service) => service.setOptions({ holdField: 'undoSeconds' }),
    signIn: { timeout: 90_000, untilRows: true },
  });
  sweepChangeRows(mail, COMPOSE_CHANGES.rows);

  it('sender identities that did not load are said to have failed, send nothing from an unseen sender, and come on Try again', async () => {
    await mail.service.clearFaults();
    await mail.service.injectFault({ kind: 'refuse', status: 500, message: REASON, method: 'GET', path: '/identities', times: 50 });
    // The identities are kept for the page's life: a fresh page asks for them.
    await reloadInbox(mail.page);
    const compose = await writeMessage(mail.page, 'From whom');
    // The button does not pass the account address off as the chosen sender.
    await expect.poll(() => compose.locator('.send-as-button').innerText(), { timeout: 15_000 }).toBe("Senders didn't load");
    await mail.service.clearRequestLog();
    await compose.locator('.compose-send').click();
    await toast(mail.page, 'Sender not confirmed').filter({ hasText: REASON }).waitFor({ timeout: 15_000 });
    expect((await mail.service.requestLog()).filter((entry) => entry.method === 'POST' && entry.path.endsWith('/send'))).toEqual([]);
    await compose.locator('.send-as-button').click();
    const failed = compose.locator('.send-as-failed');
    await failed.waitFor({ timeout: 15_000 });
    expect(await failed.innerText()).toContain(REASON);
    await mail.page.screenshot({ path: `${artifactsFolder('refusals')}senders-not-loaded.png` });
    await mail.service.clearFaults();
    await compose.locator('.send-as-retry').click();
    await expect.poll(() => compose.locator('.send-as-entry').count(), { timeout: 15_000 }).toBeGreaterThan(1);
    expect(await failed.count()).toBe(0);
    await closeAllComposeWindows(mail.page);
  }, 90_000);

  it('signatures that did not load are said to have failed, not to be none, and come on Try again', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    // Added from elsewhere after this device kept its copy of the settings.
    await mailboxApi(mail.page, '/settings', { method: 'PUT', body: { signatures: [{ id: 'sig-elsewhere', name: 'Office', html: '<p>Dana, office</p>' }] } });
    await mail.service.injectFault({ kind: 'refuse', status: 500, message: REASON, method: 'GET', path: '/settings', times: 50 });
    await reloadInbox(mail.page);
    const compose = await writeMessage(mail.page, 'Signed later');
    const button = compose.locator('.signature-selector-button');
    await expect.poll(() => button.getAttribute('title')).toBe("Couldn't load this from the mail service");
    await button.click();
    expect(await compose.locator('.signature-selector-failed').innerText()).toContain(REASON);
    await mail.service.clearFaults();
    await compose.locator('.signature-selector-retry').click();
    await compose.locator('.signature-option[data-signature-id="sig-elsewhere"]').waitFor({ timeout: 15_000 });
    await closeToasts(mail.page);
    await closeAllComposeWindows(mail.page);
  }, 90_000);

  it('a template list that did not load says so instead of "No templates yet."', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    await mail.service.injectFault({ kind: 'refuse', status: 500, message: REASON, method: 'GET', path: '/templates', times: 50 });
    const compose = await writeMessage(mail.page, 'Looking for a template');
    await compose.locator('.template-picker-button').click();
    const failed = compose.locator('.template-picker-failed');
    await failed.waitFor({ timeout: 15_000 });
    expect(await failed.innerText()).toContain(REASON);
    expect(await compose.locator('.template-picker-empty').count()).toBe(0);
    await mail.service.clearFaults();
    await closeAllComposeWindows(mail.page);
  }, 90_000);

  it('a template kept while the settings did not load is not saved over the stored templates', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    // Added from elsewhere after this device kept its copy of the settings.
    await mailboxApi(mail.page, '/settings', { method: 'PUT', body: { templates: [{ id: 'tpl-elsewhere', name: 'Weekly', subject: 'Weekly report', html: '<p>Figures</p>' }] } });
    await mail.service.injectFault({ kind: 'refuse', status: 500, message: REASON, method: 'GET', path: '/settings', times: 50 });
    await reloadInbox(mail.page);
    await closeToasts(mail.page);
    const compose = await writeMessage(mail.page, 'Kept as a template');
    await compose.locator('.template-picker-button').click();
    await compose.locator('.template-save').click();
    await toast(mail.page, REASON).waitFor({ timeout: 15_000 });
    expect(await toast(mail.page, 'Template not saved').count()).toBe(1);
    await mail.service.clearFaults();
    expect(await storedTemplates(mail)).toEqual(['Weekly report']);
    await closeToasts(mail.page);
    await closeAllComposeWindows(mail.page);
  }, 90_000);
});
