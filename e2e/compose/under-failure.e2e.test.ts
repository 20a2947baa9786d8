// The composer when things go wrong, through the real mail page and its editor in chromium
// against the development mail service with injected faults: whatever the user wrote either
// goes out, stays in an open window, or is in Drafts, and the screen says which.
import { describe, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { apiSignIn, mailboxApi, type MailboxSession, useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';
import { endStateScreenshot } from '../harness/settled';
import { closeAllComposeWindows } from '../harness/compose-close';

const ARTIFACTS = artifactsFolder('compose-failures');
const [DEMO, ALEX, TEAM] = DEMO_ACCOUNTS;
const SUPPORT_ADDRESS = 'dana.support@velmora.test';

interface ListRecord {
  filename: string;
  subject: string;
  to: string[];
}

async function folder(session: MailboxSession, name: string): Promise<ListRecord[]> {
  return (await mailboxApi<{ messages: ListRecord[] }>(session, `/messages?folder=${name}&page=1&perPage=200`)).messages;
}

async function subjects(session: MailboxSession, name: string): Promise<string[]> {
  return (await folder(session, name)).map((record) => record.subject);
}

async function fullMessage(session: MailboxSession, name: string, subject: string): Promise<Record<string, unknown>> {
  const record = (await folder(session, name)).find((entry) => entry.subject === subject);
  if (!record) throw new Error(`no "${subject}" in ${name}`);
  const { message } = await mailboxApi<{ message: Record<string, unknown> }>(session, `/message?id=${encodeURIComponent(record.filename)}&folder=${name}&peek=1`);
  return message;
}

describe('the composer under failure, against the development mail service', () => {
  let demo: MailboxSession;

  const win = () => mail.page.locator('.compose-window').last();
  const toast = (text: string | RegExp) => mail.page.locator('.toast-card', { hasText: text });
  // Toasts and dialogs slide in: the picture shows them where they come to rest.
  const shoot = (name: string) => endStateScreenshot(mail.page, { path: `${ARTIFACTS}${name}.png` });

  async function openCompose(): Promise<Locator> {
    await mail.page.click('.sidebar-compose');
    await win().locator('.ql-editor').waitFor({ timeout: 90_000 });
    return win();
  }

  async function addRecipient(compose: Locator, address: string): Promise<void> {
    await compose.locator('.compose-to input').fill(address);
    await compose.locator('.compose-to input').press(',');
  }

  async function write(compose: Locator, subject: string, text: string): Promise<void> {
    await compose.locator('.compose-subject').fill(subject);
    await compose.locator('.ql-editor').click();
    await mail.page.keyboard.press('Control+Home');
    await mail.page.keyboard.type(text);
  }

  async function closeAllWindows(): Promise<void> {
    await closeAllComposeWindows(mail.page);
    await mail.page.locator('.toast-card').evaluateAll((cards) => cards.forEach((card) => card.remove()));
  }

  /** A real paste event carrying the text, as the browser fires it for Ctrl+V. */
  async function paste(field: Locator, text: string): Promise<void> {
    await field.focus();
    await field.evaluate((input, pasted) => {
      const data = new DataTransfer();
      data.setData('text/plain', pasted);
      input.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
  }

  async function deliverHeld(): Promise<void> {
    await mail.service.advanceClock(11_000);
    // Held sends go out when a request next reaches the mailbox.
    await folder(demo, 'Sent');
  }

  const mail = useMailPage({
    browser: { viewport: { width: 1400, height: 900 } },
    before: async (service) => {
      await service.setOptions({ holdField: 'undoSeconds' });
      demo = await apiSignIn(DEMO);
      await mailboxApi(demo, '/settings', {
        method: 'PUT',
        body: {
          signatures: [
            { id: 'sig-1', name: 'Formal', html: '<p>Best regards,<br>Dana Demo</p>' },
            { id: 'sig-2', name: 'Short', html: '<p>— D.</p>' },
          ],
        },
      });
      const alex = await apiSignIn(ALEX);
      await mailboxApi(alex, '/settings', { method: 'PUT', body: { undoSendSeconds: 0 } });
      for (const subject of ['Venue for the offsite', 'Budget for the offsite']) {
        await mailboxApi(alex, '/send', { method: 'POST', body: { to: DEMO.email, subject, html: `<p>${subject}?</p>` } });
      }
    },
    signIn: { timeout: 90_000, untilRows: true },
  });

  it('splits pasted and typed addresses on blur, holds Send on what is no address, and both recipients get it', async () => {
    const compose = await openCompose();
    const field = compose.locator('.compose-to input');
    await paste(field, `"Morgan, Alex" <${ALEX.email}>, ${TEAM.email}`);
    const chips = compose.locator('.compose-to .recipient-chip');
    await expect.poll(() => chips.evaluateAll((nodes) => nodes.map((node) => node.getAttribute('data-email')))).toEqual([ALEX.email, TEAM.email]);
    await field.pressSequentially('nobody-at-all');
    await write(compose, 'Pasted recipients', 'Both of you should get this.');
    // Leaving the field left the word in sight, marked; Send refuses and says why.
    await expect.poll(() => field.getAttribute('aria-invalid')).toBe('true');
    await compose.locator('.compose-send').click();
    await toast('Check the recipients').waitFor();
    await shoot('recipients-invalid');
    expect(await mail.page.locator('.compose-window').count()).toBe(1);

    await field.fill('');
    await compose.locator('.compose-send').click();
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    await deliverHeld();
    const sent = (await folder(demo, 'Sent')).find((record) => record.subject === 'Pasted recipients');
    expect(sent?.to).toEqual([ALEX.email, TEAM.email]);
    for (const account of [ALEX, TEAM]) {
      await expect.poll(async () => subjects(await apiSignIn(account), 'INBOX')).toContain('Pasted recipients');
    }
  });

  it('keeps a window whose draft save failed unsaved: Discard asks', async () => {
    await closeAllWindows();
    const compose = await openCompose();
    await write(compose, 'Unsaved thoughts', 'This must not vanish.');
    await mail.service.injectFault({ kind: 'html-500', method: 'POST', path: '/draft' });
    await compose.locator('.compose-save').click();
    await toast('Save draft failed').waitFor();
    // The Save button comes back: the content still counts as not saved.
    await expect.poll(() => compose.locator('.compose-save').isEnabled(), { timeout: 3_000 }).toBe(true);
    await shoot('draft-save-failed');
    await compose.locator('.compose-discard').click();
    const confirm = mail.page.locator('.confirmation-panel', { hasText: 'Discard draft?' });
    await confirm.waitFor();
    await shoot('discard-asks');
    await confirm.locator('.confirmation-cancel').click();
    expect(await compose.locator('.ql-editor').textContent()).toContain('This must not vanish.');
    expect(await subjects(demo, 'Drafts')).not.toContain('Unsaved thoughts');
  });

  it('stores two quick saves as one draft, and a discard removes it', async () => {
    await closeAllWindows();
    const compose = await openCompose();
    await write(compose, 'Two quick saves', 'First words.');
    // The first save's answer stays out until the second save has been pressed, however slow the machine.
    await mail.service.injectFault({ kind: 'hold', method: 'POST', path: '/draft' });
    await compose.locator('.compose-save').click();
    await expect.poll(() => compose.locator('.compose-save').isEnabled(), { timeout: 3_000 }).toBe(true);
    await compose.locator('.ql-editor').click();
    await mail.page.keyboard.press('Control+End');
    await mail.page.keyboard.type(' And more.');
    await compose.locator('.compose-save').click();
    await expect.poll(() => mail.service.releaseAnswers()).toBe(1);
    await expect.poll(() => mail.page.locator('.toast-card', { hasText: 'Draft saved' }).count(), { timeout: 10_000 }).toBe(2);
    expect((await subjects(demo, 'Drafts')).filter((subject) => subject === 'Two quick saves')).toHaveLength(1);
    await compose.locator('.compose-discard').click();
    await mail.page.locator('.confirmation-panel', { hasText: 'Delete draft?' }).locator('.confirmation-confirm').click();
    await expect.poll(() => subjects(demo, 'Drafts')).not.toContain('Two quick saves');
  });

  it('opens the window again on Undo with its recipients, sender, body and attachment', async () => {
    await closeAllWindows();
    const compose = await openCompose();
    await addRecipient(compose, ALEX.email);
    await compose.locator('.send-as-button').click();
    await mail.page.click(`.send-as-entry:has-text("${SUPPORT_ADDRESS}")`);
    await write(compose, 'Taken back', 'Second thoughts about this one.');
    await compose.locator('.compose-file-input').setInputFiles({ name: 'plan.txt', mimeType: 'text/plain', buffer: Buffer.from('step one\n') });
    await compose.locator('.compose-attachment[data-status="ready"]').waitFor();
    await compose.locator('.compose-send').click();
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    await mail.page.locator('.undo-send-toast .undo-send-undo').first().click();

    const back = win();
    await back.waitFor();
    await expect.poll(() => back.locator('.compose-subject').inputValue()).toBe('Taken back');
    expect(await back.locator('.compose-to .recipient-chip').getAttribute('data-email')).toBe(ALEX.email);
    await expect.poll(() => back.locator('.ql-editor').textContent()).toContain('Second thoughts about this one.');
    expect(await back.locator('.compose-attachment[data-status="ready"] .compose-attachment-name').textContent()).toBe('plan.txt');
    await expect.poll(() => back.locator('.send-as-button').textContent()).toContain(SUPPORT_ADDRESS);
    await shoot('undo-reopened');

    // Sent for real now: it goes out with its attachment and leaves no draft behind.
    await back.locator('.compose-send').click();
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    await deliverHeld();
    const sent = await fullMessage(demo, 'Sent', 'Taken back');
    expect(sent.from).toBe(SUPPORT_ADDRESS);
    expect(JSON.stringify(sent.attachments)).toContain('plan.txt');
    await expect.poll(() => subjects(demo, 'Drafts')).not.toContain('Taken back');
  });

  it('ties a slow reply to its own conversation; a failed reply left behind goes to Drafts with a toast', async () => {
    await closeAllWindows();
    // Rows are found by subject: reading a message renames its file.
    const row = (subject: string) => mail.page.locator('.message-row[data-row-id]', { hasText: subject }).first();
    const openAndReply = async (subject: string, text: string) => {
      await row(subject).click();
      await mail.page.locator('[data-reply-bar]').last().locator('button', { hasText: /^\s*Reply\s*$/ }).click();
      const reply = mail.page.locator('.mail-reply-inline');
      await reply.locator('.ql-editor').click();
      await mail.page.keyboard.type(text);
      return reply;
    };

    let reply = await openAndReply('Venue for the offsite', 'The lake house works for me.');
    await mail.service.injectFault({ kind: 'hold', method: 'POST', path: '/send' });
    await reply.locator('.reply-send').click();
    await expect.poll(async () => (await mail.service.requestLog()).some((entry) => entry.fault === 'hold' && entry.path.endsWith('/send'))).toBe(true);
    // Meanwhile the user answers the other conversation; the first reply's answer comes after.
    reply = await openAndReply('Budget for the offsite', 'Still adding up the numbers');
    expect(await toast('Reply sent').count()).toBe(0);
    await expect.poll(() => mail.service.releaseAnswers()).toBe(1);
    await toast('Reply sent').waitFor({ timeout: 10_000 });
    expect(await reply.locator('.ql-editor').textContent()).toContain('Still adding up the numbers');
    await shoot('reply-other-kept');

    await mail.service.injectFault({ kind: 'html-500', method: 'POST', path: '/send', untilReleased: true });
    await reply.locator('.reply-send').click();
    await row('Venue for the offsite').click();
    // The failure comes once the user has left the reply behind.
    await expect.poll(() => mail.service.releaseAnswers()).toBe(1);
    await toast('Reply not sent: saved to Drafts').waitFor({ timeout: 10_000 });
    await shoot('reply-failed-kept-as-draft');
    const kept = await fullMessage(demo, 'Drafts', 'Re: Budget for the offsite');
    expect(String(kept.html)).toContain('Still adding up the numbers');
  });

  it('replaces a picked signature after the user has typed, and keeps the text', async () => {
    await closeAllWindows();
    const compose = await openCompose();
    const pick = async (id: string) => {
      await compose.locator('.signature-selector-button').click();
      await mail.page.click(`.signature-option[data-signature-id="${id}"]`);
    };
    await pick('sig-1');
    await compose.locator('.ql-editor').click();
    await mail.page.keyboard.press('Control+Home');
    await mail.page.keyboard.type('Hello team, ');
    await mail.page.keyboard.press('Enter');
    await pick('sig-2');
    const text = () => compose.locator('.ql-editor').innerText();
    await expect.poll(text).toContain('— D.');
    expect(await text()).not.toContain('Best regards');
    expect(await text()).toContain('Hello team,');
    // A line typed under the signature is the user's own: the next pick leaves it.
    await compose.locator('.ql-editor').click();
    await mail.page.keyboard.press('Control+End');
    await mail.page.keyboard.press('Enter');
    await mail.page.keyboard.type('P.S. bring the slides');
    await pick('sig-1');
    await expect.poll(text).toContain('Best regards');
    expect(await text()).not.toContain('— D.');
    expect(await text()).toContain('P.S. bring the slides');
    expect(await text()).toContain('Hello team,');
    await shoot('signature-repicked');
  });

  it('sends "&" and "<" as they are in plain-text mode', async () => {
    await closeAllWindows();
    const compose = await openCompose();
    await addRecipient(compose, ALEX.email);
    await write(compose, 'Plain cats', 'Tom & Jerry <3 cats ');
    await compose.locator('.compose-more').click();
    await compose.locator('.compose-plain-text').check();
    await compose.locator('.compose-send').click();
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    await deliverHeld();
    const sent = await fullMessage(demo, 'Sent', 'Plain cats');
    expect(sent.text).toContain('Tom & Jerry <3 cats');
    expect(String(sent.text)).not.toContain('&amp;');
  });

  it('shows every picked file at once; removing the uploading one keeps the queued one, and Send waits for it', async () => {
    await closeAllWindows();
    const compose = await openCompose();
    await addRecipient(compose, ALEX.email);
    await write(compose, 'Two files', 'Only the second file stays.');
    // Both uploads' answers stay out until the test lets them go, so each state is seen however
    // slow the machine.
    await mail.service.injectFault({ kind: 'hold', method: 'POST', path: '/attachments', times: 2 });
    await compose.locator('.compose-file-input').setInputFiles([
      { name: 'first.txt', mimeType: 'text/plain', buffer: Buffer.from('1') },
      { name: 'second.txt', mimeType: 'text/plain', buffer: Buffer.from('2') },
    ]);
    const statuses = () => compose.locator('.compose-attachment').evaluateAll((chips) => chips.map((chip) => chip.getAttribute('data-status')));
    await expect.poll(statuses).toEqual(['uploading', 'queued']);
    await shoot('attachments-queued');
    await compose.locator('.compose-attachment').first().locator('.compose-attachment-remove').click();
    // The queued file goes up without waiting for the removed one's answer, and Send waits for it.
    await expect.poll(statuses).toEqual(['uploading']);
    expect(await compose.locator('.compose-send').isDisabled()).toBe(true);
    const heldUploads = async () => (await mail.service.requestLog()).filter((entry) => entry.fault === 'hold' && entry.path.endsWith('/attachments')).length;
    await expect.poll(heldUploads).toBe(2);
    expect(await mail.service.releaseAnswers()).toBe(2);
    await expect.poll(statuses, { timeout: 10_000 }).toEqual(['ready']);
    await compose.locator('.compose-send').click();
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    await deliverHeld();
    const attachments = JSON.stringify((await fullMessage(demo, 'Sent', 'Two files')).attachments);
    expect(attachments).toContain('second.txt');
    expect(attachments).not.toContain('first.txt');
  });

  it('schedules once however often the user presses, and shows the sending state meanwhile', async () => {
    await closeAllWindows();
    const compose = await openCompose();
    await addRecipient(compose, ALEX.email);
    await write(compose, 'Tomorrow then', 'See you in the morning.');
    await mail.service.clearRequestLog();
    // The answer stays out until the picture is taken and the presses below have landed.
    await mail.service.injectFault({ kind: 'hold', method: 'POST', path: '/send-scheduled' });
    await compose.locator('.compose-schedule').click();
    await mail.page.locator('.schedule-preset').first().click();
    await expect.poll(() => compose.locator('.compose-send').textContent()).toContain('Sending');
    expect(await compose.locator('.compose-schedule').isDisabled()).toBe(true);
    expect(await compose.locator('.compose-send').isDisabled()).toBe(true);
    await shoot('scheduled-sending');
    await compose.locator('.compose-schedule').click({ force: true });
    await compose.locator('.compose-send').click({ force: true });
    expect(await toast('Scheduled').count()).toBe(0);
    await expect.poll(() => mail.service.releaseAnswers()).toBe(1);
    await toast('Scheduled').waitFor({ timeout: 30_000 });
    const scheduled = (await mail.service.requestLog()).filter((entry) => entry.method === 'POST' && entry.path.endsWith('/send-scheduled'));
    expect(scheduled).toHaveLength(1);
  });

  it('keeps a large pasted image out of the stored copy, says so, and brings the text back after a reload', async () => {
    await closeAllWindows();
    const compose = await openCompose();
    await write(compose, 'Holiday photos', 'The view from the hotel:');
    // A photo as the editor takes a pasted one: inline, as a data address of about 200 KB.
    await mail.page.evaluate((pixels) => {
      const quill = (document.querySelector('.compose-window .ql-container') as unknown as { __quill: { insertEmbed(index: number, type: string, value: string, source: string): void } }).__quill;
      quill.insertEmbed(0, 'image', `data:image/png;base64,${pixels}`, 'user');
    }, 'A'.repeat(200_000));
    await toast('Not kept for a reload').waitFor({ timeout: 5_000 });
    await shoot('stored-copy-warning');
    await mail.page.reload();
    const back = win();
    await back.locator('.ql-editor').waitFor({ timeout: 30_000 });
    expect(await back.locator('.compose-subject').inputValue()).toBe('Holiday photos');
    await expect.poll(() => back.locator('.ql-editor').textContent()).toContain('The view from the hotel:');
    expect(await back.locator('.ql-editor img').count()).toBe(0);
  });

  it('warns before a confidential send drops the attachment, and takes the five-year expiry', async () => {
    await closeAllWindows();
    const compose = await openCompose();
    await addRecipient(compose, ALEX.email);
    await write(compose, 'Eyes only', 'The numbers are in the file.');
    await compose.locator('.compose-file-input').setInputFiles({ name: 'numbers.csv', mimeType: 'text/csv', buffer: Buffer.from('a,b\n1,2\n') });
    await compose.locator('.compose-attachment[data-status="ready"]').waitFor();
    await compose.locator('.compose-more').click();
    await compose.locator('.compose-confidential').click();
    await mail.page.selectOption('#confidential-expiry', '1825');
    await mail.page.click('.confidential-save');
    await compose.locator('.compose-send').click();
    const warning = mail.page.locator('.confirmation-panel', { hasText: 'Send without these?' });
    await warning.waitFor();
    expect(await warning.textContent()).toContain('the attachments (1)');
    await shoot('confidential-warning');
    await warning.locator('.confirmation-confirm').click();
    await toast('Confidential message sent').waitFor();
    expect((await mail.service.confidentialLinks()).map((link) => link.subject)).toContain('Eyes only');
    expect(mail.errors).toEqual([]);
  });
});
