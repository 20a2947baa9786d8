// The reader on the real mail page against the development mail service: one press of "Load
// images" on a message opened for the first time shows its images (both renderings), the
// reply keys answer the newest message of a conversation, and the "Show original" overlay
// keeps the workspace's keys from acting behind it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { apiSignIn, mailboxApi, type MailboxSession, useMailPage } from '../harness/mail-page';
import { serveRemote, type LoggingServer } from '../reader/harness';

const [DEMO, ALEX] = DEMO_ACCOUNTS;

interface ListRecord {
  filename: string;
  subject: string;
  messageId: string;
  isRead?: boolean;
}

async function bySubject(session: MailboxSession, subject: string): Promise<ListRecord[]> {
  const { messages } = await mailboxApi<{ messages: ListRecord[] }>(session, '/messages?folder=INBOX&page=1&perPage=200');
  return messages.filter((record) => record.subject === subject);
}

describe('the reader on the mail page', () => {
  let demo: MailboxSession;
  let alex: MailboxSession;
  let remote: LoggingServer;

  beforeAll(async () => {
    remote = await serveRemote();
  });
  afterAll(() => remote?.close());

  const send = (body: Record<string, unknown>) => mailboxApi(alex, '/send', { method: 'POST', body: { to: DEMO.email, text: '', ...body } });

  const mail = useMailPage({
    browser: { viewport: { width: 1280, height: 900 } },
    before: async () => {
      demo = await apiSignIn(DEMO);
      alex = await apiSignIn(ALEX);
      await mailboxApi(demo, '/settings', { method: 'PUT', body: { keyboardShortcutsEnabled: true } });
      await mailboxApi(alex, '/settings', { method: 'PUT', body: { undoSendSeconds: 0 } });
      // The remote server is started before the page: its origin goes into the mail.
      remote ??= await serveRemote();
      for (const mode of ['inline', 'frame']) {
        await send({ subject: `Pictures ${mode}`, html: `<p>Our pictures</p><img id="remote-pic" src="${remote.origin}/pics/${mode}.png" width="20" height="20" alt="">` });
      }
      await send({ subject: 'Roster', text: 'The first note.', html: '<p>The first note.</p>' });
      const [first] = await bySubject(demo, 'Roster');
      for (const word of ['second', 'third']) {
        await send({ subject: 'Re: Roster', text: `The ${word} note.`, html: `<p>The ${word} note.</p>`, inReplyTo: first.messageId, references: first.messageId });
      }
    },
    signIn: { untilRows: true },
  });

  /** Opens a row by the name of one of its messages, or by a text it shows. */
  async function open(filename: string, text?: string): Promise<void> {
    const row = text ? mail.page.locator('.message-row[data-row-id]', { hasText: text }).first() : mail.page.locator(`.message-row[data-row-id="${filename}"]`);
    await row.waitFor({ timeout: 20_000 });
    await row.click();
    await mail.page.locator('[data-reply-bar]').last().waitFor();
  }

  it.each(['inline', 'frame'])('shows the images after one press of "Load images" on an unread message (%s)', async (mode) => {
    await mail.page.evaluate((m) => localStorage.setItem('velmora.messageRendering', m), mode);
    await mail.page.reload();
    const [message] = await bySubject(demo, `Pictures ${mode}`);
    expect(message.isRead).toBeFalsy();
    await open(message.filename);
    const banner = mail.page.locator('[data-load-images]');
    await banner.click();
    await expect.poll(() => remote.requests.includes(`/pics/${mode}.png`), { timeout: 10_000 }).toBe(true);
    await expect.poll(() => banner.count()).toBe(0);
  });

  /** The Roster conversation, oldest first, by the service's names for its messages. */
  async function roster(): Promise<string[]> {
    const records = [...(await bySubject(demo, 'Roster')), ...(await bySubject(demo, 'Re: Roster'))];
    return records.map((record) => record.filename);
  }

  it('answers the newest message of a three-message conversation with r', async () => {
    const names = await roster();
    expect(names).toHaveLength(3);
    await open(names[0], 'Roster');
    const articles = mail.page.locator('[data-message-id]');
    await expect.poll(() => articles.count()).toBe(3);
    await mail.page.locator('body').click({ position: { x: 5, y: 5 } });
    await mail.page.keyboard.press('r');
    const reply = mail.page.locator('.mail-reply-inline');
    await reply.waitFor();
    // The reply opens under the newest message and quotes it.
    // (Opening renamed the messages at the service, so they are told apart by place, not name.)
    expect(await reply.evaluate((node) => {
      const all = Array.from(document.querySelectorAll('[data-message-id]'));
      return all.indexOf(node.closest('[data-message-id]')!);
    })).toBe(2);
    await reply.locator('.reply-quote-toggle').click();
    await expect.poll(() => reply.locator('.reply-quote-edit').textContent()).toContain('The third note.');
    await reply.locator('.reply-discard').click();
  });

  it('keeps e from archiving behind the "Show original" overlay, which holds the focus', async () => {
    const [first] = await roster();
    await mail.page.reload();
    await open(first, 'Roster');
    // Where no second window can be opened (the desktop shell, a pop-up blocker) the source shows in the page.
    await mail.page.evaluate(() => (window.open = () => null));
    await mail.page.locator('[data-more]').last().click();
    await mail.page.locator('[data-show-original]').last().click();
    const overlay = mail.page.locator('[data-original]');
    await overlay.waitFor();
    await expect.poll(() => mail.page.evaluate(() => document.activeElement?.closest('[data-original]') != null)).toBe(true);
    expect(await overlay.getAttribute('aria-modal')).toBe('true');

    await mail.service.clearRequestLog();
    await mail.page.keyboard.press('e');
    // Tab stays inside the overlay.
    for (let i = 0; i < 4; i++) {
      await mail.page.keyboard.press('Tab');
      expect(await mail.page.evaluate(() => document.activeElement?.closest('[data-original]') != null)).toBe(true);
    }
    await mail.page.keyboard.press('Escape');
    await expect.poll(() => overlay.count()).toBe(0);
    expect(await mail.page.locator('.toast-card').count()).toBe(0);
    expect(await mail.page.locator('[data-message-id]').count()).toBe(3);
    const moves = (await mail.service.requestLog()).filter((entry) => entry.method !== 'GET' && /archive|move/i.test(entry.path));
    expect(moves).toEqual([]);
  });
});
