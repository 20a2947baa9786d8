// Changes made from the composer and its assistant: sending, drafts, scheduled and confidential
// mail, cancelling a submission, uploads and the assistant's requests.
//
// A refused send must lose nothing: the window stays open with what was typed (also after a
// reload), and nothing of it reached the service.
import { expect } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { mailboxApi } from '../harness/mail-page';
import { closeAllComposeWindows } from '../harness/compose-close';
import { closeToasts, refuse, reloadInbox, type ChangeSweepArea } from './change-row';

const RECIPIENT = DEMO_ACCOUNTS[1].email;
export const BODY = 'Every word of this must survive the refusal.';

export const win = (page: Page) => page.locator('.compose-window').last();

export async function folderSubjects(page: Page, folder: string): Promise<string[]> {
  return (await mailboxApi<{ messages: { subject: string }[] }>(page, `/messages?folder=${folder}&page=1&perPage=200`)).messages.map((m) => m.subject);
}

/** A new window with a recipient, the subject and the body typed in. */
export async function writeMessage(page: Page, subject: string): Promise<Locator> {
  await closeAllComposeWindows(page);
  await page.click('.sidebar-compose');
  const compose = win(page);
  await compose.locator('.ql-editor').waitFor({ timeout: 60_000 });
  await compose.locator('.compose-to input').fill(RECIPIENT);
  await compose.locator('.compose-to input').press(',');
  await compose.locator('.compose-subject').fill(subject);
  await compose.locator('.ql-editor').click();
  await page.keyboard.press('Control+Home');
  // At once, as an input method would: what is kept matters here, not keystroke by keystroke.
  await page.keyboard.insertText(BODY);
  return compose;
}

/** The window holds what was typed, now and after a reload, and none of it reached these folders. */
async function windowKept(page: Page, subject: string, folders: string[]): Promise<void> {
  for (const folder of folders) expect(await folderSubjects(page, folder)).not.toContain(subject);
  await expect.poll(() => win(page).locator('.ql-editor').textContent()).toContain(BODY);
  // The typed text reaches the stored window record a moment after the last key.
  await expect.poll(() => page.evaluate(() => localStorage.getItem('compose_windows_v1') ?? '')).toContain(BODY);
  await reloadInbox(page);
  await win(page).locator('.ql-editor').waitFor();
  expect(await win(page).locator('.compose-subject').inputValue()).toBe(subject);
  await expect.poll(() => win(page).locator('.ql-editor').textContent()).toContain(BODY);
  await closeAllComposeWindows(page);
}

/** A send's reason shows in a toast or in the window's own line about the send. */
const sendReason = (page: Page) => page.locator('.toast-card, .compose-window .send-check-text');

export const COMPOSE_CHANGES: ChangeSweepArea = {
  rows: {
    sendEmail: {
      trigger: async (page) => {
        const compose = await writeMessage(page, 'Refused send');
        await compose.locator('.compose-send').click();
      },
      fault: refuse('POST', '/send'),
      success: ['Email sent', 'Message sent'],
      reasonAt: sendReason,
      unchanged: async (page) => {
        expect(await page.locator('.undo-send-toast').count()).toBe(0);
        await windowKept(page, 'Refused send', ['Sent', 'Drafts']);
      },
    },
    saveDraft: {
      trigger: async (page) => {
        const compose = await writeMessage(page, 'Refused draft');
        await compose.locator('.compose-save').click();
      },
      fault: refuse('POST', '/draft'),
      success: ['Draft saved'],
      unchanged: async (page) => {
        // Still unsaved: Save can be pressed again.
        await expect.poll(() => win(page).locator('.compose-save').isEnabled()).toBe(true);
        await windowKept(page, 'Refused draft', ['Drafts']);
      },
    },
    sendScheduled: {
      trigger: async (page) => {
        const compose = await writeMessage(page, 'Refused schedule');
        await compose.locator('.compose-schedule').click();
        await compose.locator('.schedule-preset').first().click();
      },
      fault: refuse('POST', '/send-scheduled'),
      success: ['Your message will be sent at the scheduled time'],
      reasonAt: sendReason,
      unchanged: async (page) => {
        const pending = await mailboxApi<{ submissions: { subject: string }[] }>(page, '/submissions');
        expect(pending.submissions.map((s) => s.subject)).not.toContain('Refused schedule');
        await windowKept(page, 'Refused schedule', ['Sent', 'Drafts']);
      },
    },
    sendConfidential: {
      trigger: async (page, _origin, service) => {
        const compose = await writeMessage(page, 'Refused secret');
        await compose.locator('.compose-more').click();
        await compose.locator('.compose-confidential').click();
        await page.locator('.confidential-save').click();
        await compose.locator('.compose-confidential-banner').waitFor();
        await compose.locator('.compose-send').click();
        return (await service.confidentialLinks()).length;
      },
      fault: refuse('POST', '/confidential'),
      success: ['Confidential message sent'],
      reasonAt: sendReason,
      unchanged: async (page, _origin, links, service) => {
        expect((await service.confidentialLinks()).filter((link) => link.subject === 'Refused secret')).toEqual([]);
        expect((await service.confidentialLinks()).length).toBe(links);
        await windowKept(page, 'Refused secret', ['Sent', 'Drafts']);
      },
    },
    cancelSubmission: {
      trigger: async (page) => {
        const compose = await writeMessage(page, 'Held and kept');
        await compose.locator('.compose-send').click();
        const held = page.locator('.undo-send-toast').first();
        await expect.poll(() => held.getAttribute('data-state')).toBe('pending');
        // The send itself went through and said so; only the Undo is refused.
        await closeToasts(page);
        await held.locator('.undo-send-undo').click();
      },
      fault: refuse('POST', '/cancel'),
      success: ['Sending canceled'],
      unchanged: async (page, _origin, _state, service) => {
        expect(await page.locator('.undo-send-toast', { hasText: 'Sending canceled.' }).count()).toBe(0);
        expect(await page.locator('.compose-window').count()).toBe(0);
        // The service still holds the message, and sends it when the hold runs out.
        await service.advanceClock(11_000);
        await expect.poll(() => folderSubjects(page, 'Sent'), { timeout: 10_000 }).toContain('Held and kept');
        expect(await folderSubjects(page, 'Drafts')).not.toContain('Held and kept');
      },
    },
    uploadAttachment: {
      trigger: async (page) => {
        const compose = await writeMessage(page, 'Refused upload');
        await compose.locator('.compose-file-input').setInputFiles({ name: 'figures.csv', mimeType: 'text/csv', buffer: Buffer.from('a,b\n1,2\n') });
      },
      fault: refuse('POST', '/attachments'),
      success: [],
      unchanged: async (page) => {
        const chip = win(page).locator('.compose-attachment', { hasText: 'figures.csv' });
        expect(await chip.getAttribute('data-status')).toBe('error');
        // A failed file holds Send back until it is removed: nothing goes out without it.
        await win(page).locator('.compose-send').click();
        await page.locator('.toast-card', { hasText: 'Remove failed attachments before sending' }).waitFor();
        expect(await folderSubjects(page, 'Sent')).not.toContain('Refused upload');
        await closeToasts(page);
        await windowKept(page, 'Refused upload', ['Sent']);
      },
    },
    aiTranslate: {
      trigger: async (page) => {
        const compose = await writeMessage(page, 'Refused translation');
        await compose.locator('.ai-assist-button').click();
        await compose.locator('.ai-translate').click();
      },
      fault: refuse('POST', '/ai/translate'),
      success: [],
      reasonAt: (page) => page.locator('.compose-window .ai-error'),
      unchanged: async (page) => {
        const panel = win(page).locator('.ai-assist-panel');
        expect(await panel.locator('.ai-replace').count()).toBe(0);
        // The button can be pressed again.
        expect(await panel.locator('.ai-translate').isEnabled()).toBe(true);
        await windowKept(page, 'Refused translation', []);
      },
    },
  },
  // No screen sends these. Compose windows open the assistant without a message to answer, so
  // its draft-reply button stays disabled; language detection, summaries and tone changes have
  // no control at all.
  notYetSwept: ['aiDraftReply', 'aiDetectLanguage', 'aiSummarize', 'aiAdjustTone'],
};
