// Compose windows through the real mail page in chromium against the development mail service:
// a stored draft reopens in a window, a new message with rich text and an attachment survives a
// reload, a send held for undo is cancelled back into Drafts, and a real send lands in Sent.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi, screenshotBothThemes, useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('compose');
const SUBJECT = 'Quarterly numbers for review';
const RECIPIENT = 'mira@northwind.example';

const windows = (page: Page) => page.locator('.compose-window');

async function folderSubjects(page: Page, folder: string): Promise<string[]> {
  const data = await mailboxApi<{ messages: { subject: string }[] }>(page, `/messages?folder=${folder}&perPage=200`);
  return data.messages.map((message) => message.subject);
}

async function openFolder(page: Page, slug: string): Promise<void> {
  await page.click(`nav[aria-label="Folders"] [data-folder="${slug}"]`);
}

describe('compose windows on the mail page against the development mail service', () => {
  const mail = useMailPage({
    browser: { viewport: { width: 1400, height: 900 } },
    // The service's usual hold, answered under the name the client reads first.
    before: (service) => service.setOptions({ holdField: 'undoSeconds' }),
    // The first load may take a while on a busy machine.
    signIn: { timeout: 90_000, untilRows: true },
  });

  it('reopens a stored draft in a window once, and deleting it empties Drafts', async () => {
    await openFolder(mail.page, 'drafts');
    const row = mail.page.locator('.message-row[data-row-id]').first();
    await row.waitFor();
    await row.click();
    await windows(mail.page).waitFor();
    await expect.poll(() => mail.page.inputValue('.compose-window .compose-subject')).toBe('Notes for the planning call');
    await expect.poll(() => mail.page.locator('.compose-window .ql-editor li').count()).toBe(2);
    // A second open of the same draft brings back its window instead of a second one.
    await mail.page.click('.compose-window .compose-minimize');
    await row.click();
    await expect.poll(() => mail.page.locator('.compose-window.is-minimized').count()).toBe(0);
    expect(await windows(mail.page).count()).toBe(1);

    await mail.page.click('.compose-window .compose-discard');
    await mail.page.locator('.confirmation-panel', { hasText: 'Delete draft?' }).locator('button', { hasText: 'Delete draft' }).click();
    await expect.poll(() => windows(mail.page).count()).toBe(0);
    await expect.poll(() => folderSubjects(mail.page, 'Drafts')).toEqual([]);
    await mail.page.locator('.list-empty[data-empty="folder"]').waitFor();
  });

  it('writes a rich-text message with an attachment that survives a reload', async () => {
    await mail.page.click('.list-empty[data-empty="folder"] .list-empty-action');
    await windows(mail.page).waitFor();
    await mail.page.fill('.compose-window .compose-to input', RECIPIENT);
    await mail.page.press('.compose-window .compose-to input', ',');
    await mail.page.fill('.compose-window .compose-subject', SUBJECT);
    // The mailbox signature is already in the body: write above it.
    await mail.page.click('.compose-window .ql-editor');
    await mail.page.keyboard.press('Control+Home');
    await mail.page.keyboard.press('Enter');
    await mail.page.keyboard.press('ArrowUp');
    await mail.page.keyboard.type('The figures are ');
    await mail.page.click('.compose-window .ql-bold');
    await mail.page.keyboard.type('up twelve percent');
    await mail.page.click('.compose-window .ql-bold');
    await mail.page.keyboard.type(' on last quarter.');
    await mail.page.setInputFiles('.compose-window .compose-file-input', {
      name: 'q3-figures.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from('quarter,revenue\nQ2,100\nQ3,112\n'),
    });
    await mail.page.locator('.compose-window .compose-attachment[data-status="ready"]').waitFor();
    await expect.poll(() => mail.page.locator('.compose-window .ql-editor strong').textContent()).toBe('up twelve percent');
    await screenshotBothThemes(mail.page, `${ARTIFACTS}compose`);

    // The record follows the edits shortly after the last one; then a reload brings it back.
    await expect.poll(() => mail.page.evaluate(() => localStorage.getItem('compose_windows_v1') ?? '')).toContain('up twelve percent');
    await mail.page.reload();
    await windows(mail.page).waitFor();
    expect(await mail.page.inputValue('.compose-window .compose-subject')).toBe(SUBJECT);
    expect(await mail.page.locator('.compose-window .compose-to .recipient-chip').getAttribute('data-email')).toBe(RECIPIENT);
    await expect.poll(() => mail.page.locator('.compose-window .ql-editor strong').textContent()).toBe('up twelve percent');
  });

  it('cancels a held send back into Drafts, then sends it for real into Sent', async () => {
    await mail.page.click('.compose-window .compose-send');
    await expect.poll(() => windows(mail.page).count()).toBe(0);
    const toast = mail.page.locator('.undo-send-toast');
    await expect.poll(() => toast.first().textContent()).toContain(`Message sent to ${RECIPIENT}.`);
    await toast.first().locator('.undo-send-undo').click();
    await expect.poll(() => toast.first().textContent()).toContain('Sending canceled.');
    await expect.poll(() => folderSubjects(mail.page, 'Drafts')).toEqual([SUBJECT]);
    // The mail page reloads on its own: the cancelled message shows among the drafts.
    const draftRow = mail.page.locator('.message-row[data-row-id]', { hasText: SUBJECT });
    await draftRow.waitFor();
    await mail.page.screenshot({ path: `${ARTIFACTS}undo-canceled.png` });

    await draftRow.click();
    await windows(mail.page).waitFor();
    await expect.poll(() => mail.page.inputValue('.compose-window .compose-subject')).toBe(SUBJECT);
    await mail.page.click('.compose-window .compose-send');
    await expect.poll(() => windows(mail.page).count()).toBe(0);
    await expect.poll(() => toast.first().getAttribute('data-state')).toBe('pending');
    // The hold runs out on the service's clock; the message is then filed in Sent, and its draft is gone.
    await mail.service.advanceClock(11_000);
    await expect.poll(() => folderSubjects(mail.page, 'Sent'), { timeout: 10_000 }).toContain(SUBJECT);
    expect(await folderSubjects(mail.page, 'Drafts')).toEqual([]);
    await openFolder(mail.page, 'sent');
    await mail.page.locator('.message-row[data-row-id]', { hasText: SUBJECT }).first().waitFor();
    expect(mail.errors).toEqual([]);
  });
});
