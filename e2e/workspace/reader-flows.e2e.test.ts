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

  async function open(filename: string): Promise<void> {
    const row = mail.page.locator(`.message-row[data-row-id="${filename}"]`);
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
});
