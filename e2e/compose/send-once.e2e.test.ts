// A message goes out exactly once, through the real mail page in chromium against the
// development mail service: when the service carries out a send but its answer comes after
// the request layer gave up, or drops the request before acting, the user ends up with one
// copy in Sent and one in the recipient's inbox, never two. The page's clock is installed so
// the 30 s time-out can be passed at once; the service holds its answer for real meanwhile.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { apiSignIn, mailboxApi, openSignedIn, type MailboxSession, useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';
import { endStateScreenshot } from '../harness/settled';
import { closeAllComposeWindows } from '../harness/compose-close';

const ARTIFACTS = artifactsFolder('send-once');
const [DEMO, ALEX] = DEMO_ACCOUNTS;
// Longer than any test here: the answer of a late send never arrives while it runs.
const ANSWER_HELD_MS = 180_000;

interface ListRecord {
  filename: string;
  subject: string;
}

describe('a message goes out exactly once, against the development mail service', () => {
  let demo: MailboxSession;
  let alex: MailboxSession;

  const mail = useMailPage({
    browser: { viewport: { width: 1400, height: 900 } },
    before: async (service) => {
      // A scheduled send goes out days later: the tokens must outlive that.
      await service.setOptions({ holdField: 'undoSeconds', tokenTtlSeconds: 30 * 86_400 });
      demo = await apiSignIn(DEMO);
      alex = await apiSignIn(ALEX);
      await mailboxApi(alex, '/settings', { method: 'PUT', body: { undoSendSeconds: 0 } });
      await mailboxApi(alex, '/send', { method: 'POST', body: { to: DEMO.email, subject: 'Lunch on Friday', html: '<p>Lunch on Friday?</p>' } });
    },
    // Signed in below, under a clock the tests can move past the request time-out.
    signIn: false,
  });

  beforeAll(async () => {
    await mail.page.clock.install();
    await openSignedIn(mail.page, mail.origin, { timeout: 90_000, untilRows: true });
  });
  afterAll(() => mail.service.setOptions({ tokenTtlSeconds: 24 * 3600 }));

  const win = () => mail.page.locator('.compose-window').last();
  // The newest card with the text: an earlier case's card may still be fading out under the page's clock.
  const toast = (text: string | RegExp) => mail.page.locator('.toast-card', { hasText: text }).last();
  const shoot = (name: string) => endStateScreenshot(mail.page, { path: `${ARTIFACTS}${name}.png` });

  async function copies(session: MailboxSession, folder: string, subject: string): Promise<number> {
    // Held sends go out when a request next reaches the mailbox: this one.
    const list = await mailboxApi<{ messages: ListRecord[] }>(session, `/messages?folder=${folder}&page=1&perPage=200`);
    return list.messages.filter((record) => record.subject === subject).length;
  }

  /** One copy in the sender's Sent and one in the recipient's inbox, once every hold has passed. */
  async function expectOneCopy(subject: string, after = 11_000): Promise<void> {
    await mail.service.advanceClock(after);
    expect(await copies(demo, 'Sent', subject)).toBe(1);
    expect(await copies(alex, 'INBOX', subject)).toBe(1);
  }

  /** How many requests of this kind carried the subject. */
  async function requestsFor(path: string, subject: string): Promise<number> {
    const log = await mail.service.requestLog();
    return log.filter((entry) => entry.method === 'POST' && entry.path.endsWith(path) && (entry.body as { subject?: string } | undefined)?.subject === subject).length;
  }

  /** Waits until the service has the request, then lets the page's 30 s pass. */
  async function passTimeOut(path: string, subject: string): Promise<void> {
    await expect.poll(() => requestsFor(path, subject), { timeout: 20_000 }).toBe(1);
    await mail.page.clock.fastForward(31_000);
  }

  async function openCompose(subject: string, text: string): Promise<Locator> {
    await closeAllComposeWindows(mail.page);
    await mail.page.click('.sidebar-compose');
    const compose = win();
    await compose.locator('.ql-editor').waitFor({ timeout: 90_000 });
    await compose.locator('.compose-to input').fill(ALEX.email);
    await compose.locator('.compose-to input').press(',');
    await compose.locator('.compose-subject').fill(subject);
    await compose.locator('.ql-editor').click();
    await mail.page.keyboard.type(text);
    return compose;
  }

  it('compose: an answer that came too late is looked up, shown as sent, and never sent again', async () => {
    const subject = 'Late but sent';
    const compose = await openCompose(subject, 'The service took this at once.');
    await mail.service.injectFault({ kind: 'late', method: 'POST', path: '/send', delayMs: ANSWER_HELD_MS });
    await compose.locator('.compose-send').click();
    await passTimeOut('/send', subject);
    await toast('Email sent').waitFor({ timeout: 20_000 });
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    expect(await toast('Email sent').textContent()).toContain('too late to undo');
    await shoot('compose-late-sent');
    expect(await toast('Send failed').count()).toBe(0);
    expect(await requestsFor('/send', subject)).toBe(1);
    await expectOneCopy(subject);
  });

  it('compose: a send dropped before the service acted offers Retry, which sends it once', async () => {
    const subject = 'Dropped then retried';
    const compose = await openCompose(subject, 'The first try never arrived.');
    // The browser itself tries a request again when a kept-open connection drops before any
    // answer: every one of its tries is dropped.
    await mail.service.injectFault({ kind: 'drop', method: 'POST', path: '/send', times: 10 });
    await compose.locator('.compose-send').click();
    const notice = compose.locator('.send-check[data-state="not-sent"]');
    await notice.waitFor({ timeout: 20_000 });
    await mail.service.clearFaults();
    const dropped = await requestsFor('/send', subject);
    expect(await notice.textContent()).toContain('Nothing went out');
    await shoot('compose-not-sent-retry');
    await notice.locator('.send-check-retry').click();
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    await toast('Email sent').waitFor();
    expect(await requestsFor('/send', subject)).toBe(dropped + 1);
    await expectOneCopy(subject);
  });

  it('compose: where the look-up cannot tell either, says so, keeps the window, and checks again on request', async () => {
    const subject = 'Nobody could tell';
    const compose = await openCompose(subject, 'Was it sent or not?');
    await mail.service.injectFault({ kind: 'late', method: 'POST', path: '/send', delayMs: ANSWER_HELD_MS });
    // The look-up meets a dropped connection on every try (the layer's and the browser's own).
    // Armed for every look-up until it is cleared: on a slow machine other look-ups (an earlier
    // send's undo toast) may meet it as well, and must not use it up.
    await mail.service.injectFault({ kind: 'drop', method: 'GET', path: '/submissions', times: 1_000 });
    await compose.locator('.compose-send').click();
    await passTimeOut('/send', subject);
    const notice = compose.locator('.send-check[data-state="unsettled"]');
    // Every try of the look-up meets a dropped connection first, each with its own wait.
    await notice.waitFor({ timeout: 60_000 });
    expect(await notice.textContent()).toContain('Look in Sent before you send it again');
    expect(await compose.locator('.compose-subject').inputValue()).toBe(subject);
    await shoot('compose-unsettled');
    await mail.service.clearFaults();
    await notice.locator('.send-check-again').click();
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    await toast('Email sent').waitFor();
    expect(await requestsFor('/send', subject)).toBe(1);
    await expectOneCopy(subject);
  }, 120_000);

  it('scheduled send: an answer that came too late counts the schedule once', async () => {
    const subject = 'Scheduled once';
    const compose = await openCompose(subject, 'For tomorrow morning.');
    await mail.service.injectFault({ kind: 'late', method: 'POST', path: '/send-scheduled', delayMs: ANSWER_HELD_MS });
    await compose.locator('.compose-schedule').click();
    await mail.page.locator('.schedule-preset').first().click();
    await passTimeOut('/send-scheduled', subject);
    await toast('Scheduled').waitFor({ timeout: 20_000 });
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    expect(await requestsFor('/send-scheduled', subject)).toBe(1);
    const waiting = await mailboxApi<{ submissions: { subject: string }[] }>(demo, '/submissions');
    expect(waiting.submissions.filter((entry) => entry.subject === subject)).toHaveLength(1);
    // Every preset lies within a week.
    await expectOneCopy(subject, 8 * 86_400_000);
  });

  it('confidential send: an answer that came too late is found, and the link goes out once', async () => {
    const subject = 'Confidential once';
    const compose = await openCompose(subject, 'Only behind the link.');
    await compose.locator('.compose-more').click();
    await compose.locator('.compose-confidential').click();
    await mail.page.click('.confidential-save');
    await mail.service.injectFault({ kind: 'late', method: 'POST', path: '/confidential', delayMs: ANSWER_HELD_MS });
    await compose.locator('.compose-send').click();
    await passTimeOut('/confidential', subject);
    await toast('Confidential message sent').waitFor({ timeout: 20_000 });
    await expect.poll(() => mail.page.locator('.compose-window').count()).toBe(0);
    expect(await requestsFor('/confidential', subject)).toBe(1);
    expect((await mail.service.confidentialLinks()).filter((link) => link.subject === subject)).toHaveLength(1);
    await expectOneCopy(subject, 0);
  });

  it('inline reply: an answer that came too late says "Reply sent" and leaves no second copy in Drafts', async () => {
    const subject = 'Re: Lunch on Friday';
    await mail.page.locator('.message-row[data-row-id]', { hasText: 'Lunch on Friday' }).first().click();
    await mail.page.locator('[data-reply-bar]').last().locator('button', { hasText: /^\s*Reply\s*$/ }).click();
    const reply = mail.page.locator('.mail-reply-inline');
    await reply.locator('.ql-editor').click();
    await mail.page.keyboard.type('Friday works.');
    await mail.service.injectFault({ kind: 'late', method: 'POST', path: '/send', delayMs: ANSWER_HELD_MS });
    await reply.locator('.reply-send').click();
    await passTimeOut('/send', subject);
    await toast('Reply sent').waitFor({ timeout: 20_000 });
    await shoot('reply-late-sent');
    expect(await toast('Reply not sent').count()).toBe(0);
    expect(await copies(demo, 'Drafts', subject)).toBe(0);
    expect(await requestsFor('/send', subject)).toBe(1);
    await expectOneCopy(subject);
  });

  it('gives up on an upload whose answer never comes, 30 s after its last byte', async () => {
    const compose = await openCompose('With a file', 'The file is attached.');
    await mail.service.clearRequestLog();
    await mail.service.injectFault({ kind: 'late', method: 'POST', path: '/attachments', delayMs: ANSWER_HELD_MS });
    await compose.locator('.compose-file-input').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('notes\n') });
    await compose.locator('.compose-attachment[data-status="uploading"]').waitFor();
    await expect.poll(async () => (await mail.service.requestLog()).filter((entry) => entry.path.endsWith('/attachments')).length, { timeout: 20_000 }).toBe(1);
    // The reply's timer starts when the page has seen the last byte leave, which may come after
    // the service logged the request: move the clock on until the chip has given up.
    const failed = compose.locator('.compose-attachment[data-status="error"]');
    await expect.poll(async () => {
      await mail.page.clock.fastForward(31_000);
      return failed.count();
    }, { timeout: 20_000 }).toBe(1);
    await shoot('upload-no-answer');
  });

  it('sends one request for a double click on a toast action and on Undo of a held send', async () => {
    await mail.page.goto(`${mail.origin}/webmail`);
    await mail.page.locator('.message-row[data-row-id]').first().waitFor({ timeout: 60_000 });
    await mail.service.clearRequestLog();
    await mail.page.locator('.message-row[data-row-id]').first().focus();
    await mail.page.keyboard.press('Delete');
    await toast('Deleted').locator('.toast-action').dblclick();
    const moves = async () => (await mail.service.requestLog()).filter((entry) => entry.path.endsWith('/move')).length;
    await expect.poll(moves).toBe(1);
    await mail.page.waitForTimeout(1_000);
    expect(await moves()).toBe(1);
    expect(await toast(/not found/i).count()).toBe(0);

    const compose = await openCompose('Taken back once', 'Second thoughts.');
    await compose.locator('.compose-send').click();
    await mail.page.locator('.undo-send-toast .undo-send-undo').first().dblclick();
    await toast('Sending canceled').waitFor();
    expect((await mail.service.requestLog()).filter((entry) => entry.path.endsWith('/cancel'))).toHaveLength(1);
    expect(mail.errors).toEqual([]);
  });
});
