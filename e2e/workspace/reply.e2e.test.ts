// Inline replies through the real mail page in chromium against the development mail service:
// a reply written under the open message reaches Sent threaded to it, and a reply to all with
// many recipients asks first and can go to the first recipient alone.
import { describe, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { apiSignIn, mailboxApi, screenshotBothThemes, type MailboxSession, useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('reply');
const [DEMO, ALEX] = DEMO_ACCOUNTS;
const CROWD = ['ops1@example.com', 'ops2@example.com', 'ops3@example.com', 'ops4@example.com', 'ops5@example.com', 'ops6@example.com'];

/**
 * The reply's recipients as chips; the field focused, so that a long list is not folded into one
 * line. The reply puts the focus into its editor shortly after it shows: that happens first, and
 * the focus goes back there afterwards, so the reading races nothing.
 */
async function recipientEmails(scope: Locator): Promise<string[]> {
  const editor = scope.locator('.ql-editor');
  await expect.poll(() => editor.evaluate((node) => node === document.activeElement)).toBe(true);
  await scope.locator('.reply-to input').focus();
  const emails = await scope.locator('.reply-to .recipient-chip').evaluateAll((chips) => chips.map((chip) => chip.getAttribute('data-email') ?? ''));
  await editor.focus();
  return emails;
}

interface ListRecord {
  filename: string;
  subject: string;
  to: unknown;
  messageId: string;
  inReplyTo: string;
}

async function folder(session: MailboxSession, name: string): Promise<ListRecord[]> {
  return (await mailboxApi<{ messages: ListRecord[] }>(session, `/messages?folder=${name}&page=1&perPage=200`)).messages;
}

async function bySubject(session: MailboxSession, name: string, subject: string): Promise<ListRecord> {
  const found = (await folder(session, name)).find((record) => record.subject === subject);
  if (!found) throw new Error(`no "${subject}" in ${name}`);
  return found;
}

describe('inline replies on the mail page against the development mail service', () => {
  let demo: MailboxSession;
  let alex: MailboxSession;

  async function openMessage(filename: string): Promise<void> {
    const row = mail.page.locator(`.message-row[data-row-id="${filename}"]`);
    await row.waitFor({ timeout: 20_000 });
    await row.click();
    await mail.page.locator('[data-reply-bar]').last().waitFor();
  }

  async function typeIntoReply(text: string): Promise<void> {
    // The editor takes the focus by itself once the reply shows.
    await expect.poll(() => mail.page.evaluate(() => document.activeElement?.closest('.mail-reply-inline .ql-editor') !== null)).toBe(true);
    await mail.page.keyboard.type(text);
  }

  const mail = useMailPage({
    browser: { viewport: { width: 1280, height: 900 } },
    before: async () => {
      demo = await apiSignIn(DEMO);
      alex = await apiSignIn(ALEX);
      // No undo hold, so sent mail lands at once; the demo mailbox asks before big reply-alls and
      // answers keyboard shortcuts.
      await mailboxApi(demo, '/settings', { method: 'PUT', body: { undoSendSeconds: 0, replyAllGuard: true, keyboardShortcutsEnabled: true } });
      await mailboxApi(alex, '/settings', { method: 'PUT', body: { undoSendSeconds: 0 } });
      await mailboxApi(alex, '/send', {
        method: 'POST',
        body: {
          to: DEMO.email,
          subject: 'Fwd: Quarterly numbers',
          text: 'Revenue < forecast by 3%.\nCan you check the second table?',
          html: '',
          inReplyTo: '<q1-root@velmora.test>',
          references: '<q1-root@velmora.test>',
        },
      });
      await mailboxApi(alex, '/send', {
        method: 'POST',
        body: { to: [DEMO.email, ...CROWD].join(', '), subject: 'Launch day roster', html: '<p>Who takes the <b>morning</b> shift?</p>' },
      });
    },
    signIn: { untilRows: true },
  });

  it('replies under the open message and the reply reaches Sent threaded to it', async () => {
    const original = await bySubject(demo, 'INBOX', 'Fwd: Quarterly numbers');
    await openMessage(original.filename);
    await mail.page.locator('[data-reply-bar]').last().locator('button', { hasText: /^\s*Reply\s*$/ }).click();

    const reply = mail.page.locator('.mail-reply-inline');
    await reply.waitFor();
    expect(await recipientEmails(reply)).toEqual([ALEX.email]);
    expect(await reply.locator('input.reply-subject').getAttribute('placeholder')).toBe('Re: Quarterly numbers');
    await typeIntoReply('Checked: the second table double-counts March.');
    await reply.locator('.reply-quote-toggle').click();
    await expect.poll(() => reply.locator('.reply-quote-edit').textContent()).toContain('Revenue < forecast by 3%.');
    await reply.scrollIntoViewIfNeeded();
    await screenshotBothThemes(mail.page, `${ARTIFACTS}inline-reply`);

    await reply.locator('.reply-send').click();
    await mail.page.locator('.toast-card', { hasText: 'Reply sent' }).waitFor();
    await expect.poll(() => mail.page.locator('.mail-reply-inline').count()).toBe(0);

    const sent = await bySubject(demo, 'Sent', 'Re: Quarterly numbers');
    expect(sent.inReplyTo).toBe(original.messageId);
    const { message: full } = await mailboxApi<{ message: { references: string[]; html: string } }>(
      demo,
      `/message?id=${encodeURIComponent(sent.filename)}&folder=Sent&peek=1`,
    );
    expect(full.references).toEqual(['<q1-root@velmora.test>', original.messageId]);
    expect(full.html).toContain('Checked: the second table double-counts March.');
    expect(full.html).toContain('<div class="velmora-quote">');
    expect(full.html).toContain('Revenue &lt; forecast by 3%.');
    // Alex gets it in the same conversation.
    const arrived = await bySubject(alex, 'INBOX', 'Re: Quarterly numbers');
    expect(arrived.inReplyTo).toBe(original.messageId);
  });

  it('asks before a reply to all (from the keyboard) goes to seven people, and "Reply only" sends to the first alone', async () => {
    const original = await bySubject(demo, 'INBOX', 'Launch day roster');
    await openMessage(original.filename);
    // The "a" key answers the open conversation to all.
    await mail.page.keyboard.press('a');

    const reply = mail.page.locator('.mail-reply-inline');
    await reply.waitFor();
    expect(await recipientEmails(reply)).toEqual([ALEX.email, ...CROWD]);
    await typeIntoReply('I can take the morning.');
    await reply.locator('.reply-send').click();

    const guard = mail.page.locator('.reply-all-guard');
    await guard.waitFor();
    expect((await guard.locator('.reply-all-guard-text').textContent())?.replace(/\s+/g, ' ').trim()).toBe(
      'This will send to 7 recipients. Double-check you meant to loop everyone in.',
    );
    await screenshotBothThemes(mail.page, `${ARTIFACTS}reply-all-guard`);

    // Cancel gives the reply its Send back without sending.
    await guard.locator('.reply-all-guard-cancel').click();
    await expect.poll(() => mail.page.locator('.reply-all-guard').count()).toBe(0);
    await expect.poll(() => reply.locator('.reply-send').isEnabled()).toBe(true);
    expect((await folder(demo, 'Sent')).some((record) => record.subject === 'Re: Launch day roster')).toBe(false);

    await reply.locator('.reply-send').click();
    await guard.locator('.reply-all-guard-only').click();
    await mail.page.locator('.toast-card', { hasText: 'Reply sent' }).last().waitFor();
    const sent = await bySubject(demo, 'Sent', 'Re: Launch day roster');
    expect(sent.to).toEqual([ALEX.email]);
    const { message: full } = await mailboxApi<{ message: { html: string } }>(demo, `/message?id=${encodeURIComponent(sent.filename)}&folder=Sent&peek=1`);
    expect(full.html).toMatch(/^<p>I can take the morning\.<\/p><br><div class="velmora-quote">/);
    expect(sent.inReplyTo).toBe(original.messageId);
  });

  it('on a phone the reply fills the screen with its own top bar, and Close puts it away', async () => {
    // The earlier toasts would cover the sheet's footer.
    for (const close of await mail.page.locator('.toast-card .toast-close').all()) await close.click({ timeout: 5_000 }).catch(() => undefined);
    await expect.poll(() => mail.page.locator('.toast-card').count()).toBe(0);
    await mail.page.setViewportSize({ width: 390, height: 800 });
    const original = await bySubject(demo, 'INBOX', 'Fwd: Quarterly numbers');
    await openMessage(original.filename);
    await mail.page.locator('[data-reply-bar]').last().locator('button', { hasText: /^\s*Forward\s*$/ }).click();
    const sheet = mail.page.locator('.mail-reply-inline.reply-sheet');
    await sheet.waitFor();
    expect(await sheet.locator('.reply-title').textContent()).toBe('Forward');
    expect(await recipientEmails(sheet)).toEqual([]);
    expect(await sheet.locator('input.reply-subject').getAttribute('placeholder')).toBe('Fwd: Quarterly numbers');
    // It slides up from below, then covers the whole screen.
    await expect.poll(() => sheet.boundingBox()).toMatchObject({ x: 0, y: 0, width: 390, height: 800 });
    await typeIntoReply('See below.');
    await sheet.locator('.reply-more').click();
    await sheet.locator('.reply-more-menu').waitFor();
    await screenshotBothThemes(mail.page, `${ARTIFACTS}reply-phone`);
    await mail.page.keyboard.press('Escape');
    await expect.poll(() => sheet.locator('.reply-more-menu').count()).toBe(0);
    await sheet.locator('.reply-close').click();
    await expect.poll(() => mail.page.locator('.mail-reply-inline').count()).toBe(0);
    expect(mail.errors).toEqual([]);
  });
});
