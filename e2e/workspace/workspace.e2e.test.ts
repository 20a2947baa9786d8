// The mail page in chromium against the development mail service: sign in, the inbox from the
// offline copy before the service answers, paging, quick folder switches, new mail after a
// poll, and switching accounts.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { normalizeApiMessage, type MailMessage } from '../../web/data/offline';
import { groupConversations, sortNewestFirst } from '../../web/mail/workspace/grouping';
import { mailboxApi, pageSession, submitSignIn, type Account, useMailPage } from '../harness/mail-page';
import { rowIds, rows } from './message-rows';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('workspace');
const [DEMO, ALEX] = DEMO_ACCOUNTS;
// A bulk inbox, so the first page is full and there is a second one.
const MAILBOX_SIZE = 6000;

/**
 * The list draws only the rows in view, a page at a time: what it draws must be the run of
 * `expected` from `offset` on. Empty when it is, else what differs.
 */
async function rowMismatch(page: Page, expected: string[], offset = 0): Promise<string> {
  const shown = await rowIds(page);
  const wanted = expected.slice(offset, offset + shown.length);
  if (shown.length === 0) return 'no rows drawn';
  return shown.every((id, index) => id === wanted[index]) ? '' : `drawn ${shown.join(',')} expected ${wanted.join(',')}`;
}

/** Signs in through the form on screen and waits for the account's first rows. */
async function signInHere(page: Page, account: Account): Promise<void> {
  await submitSignIn(page, account);
  await page.waitForURL('**/webmail');
  await rows(page).first().waitFor();
}

/** A folder's messages as the service lists them, pages 1 to `pages`, read with the page's own token. */
async function serviceFolder(page: Page, folder: string, slug: string, pages = 1): Promise<MailMessage[]> {
  const session = await pageSession(page);
  const list: MailMessage[] = [];
  for (let number = 1; number <= pages; number += 1) {
    const data = await mailboxApi<{ messages: Record<string, unknown>[] }>(session, `/messages?folder=${folder}&page=${number}&perPage=200`);
    list.push(...data.messages.map((record) => normalizeApiMessage(record, slug, session.mailboxId)));
  }
  return list;
}

/** The row ids the workspace should draw for a folder: its conversations, Sent joining the inbox's. */
async function expectedRowIds(page: Page, folder: string, slug: string, pages = 1, withCompanions = true): Promise<string[]> {
  const companions = slug === 'inbox' && withCompanions ? await serviceFolder(page, 'Sent', 'sent') : [];
  const rowsOf = groupConversations(sortNewestFirst(await serviceFolder(page, folder, slug, pages)), { threading: true, folder: slug, companions });
  return rowsOf.map((row) => row.latest._id);
}

describe('the mail page against the development mail service', () => {
  const mail = useMailPage({ size: MAILBOX_SIZE, browser: { viewport: { width: 1200, height: 860 } }, signIn: false });

  it('signs in to the inbox, and after a reload shows the offline copy before the service answers', async () => {
    await mail.page.goto(`${mail.origin}/`);
    await mail.page.waitForURL('**/webmail/login');
    await signInHere(mail.page, DEMO);
    const inbox = await expectedRowIds(mail.page, 'INBOX', 'inbox');
    await expect.poll(() => rowMismatch(mail.page, inbox), { timeout: 20_000 }).toBe('');
    expect(await mail.page.textContent('[data-testid="topbar-title"]')).toBe('Inbox');
    await mail.page.screenshot({ path: `${ARTIFACTS}inbox.png` });

    // The service holds the folder request for 12 s; the rows must show before it answers.
    await mail.service.injectFault({ kind: 'delay', method: 'GET', path: '/messages', delayMs: 12_000 });
    const started = Date.now();
    await mail.page.reload();
    await rows(mail.page).first().waitFor({ timeout: 10_000 });
    expect(Date.now() - started).toBeLessThan(11_000);
    // Sent joins the conversations only once the service has answered for the inbox.
    expect(await rowMismatch(mail.page, await expectedRowIds(mail.page, 'INBOX', 'inbox', 1, false))).toBe('');
    await mail.service.clearFaults();
  });

  it('loads page 2 of the folder on request', async () => {
    await mail.page.reload();
    const firstPage = await expectedRowIds(mail.page, 'INBOX', 'inbox');
    await expect.poll(() => rowMismatch(mail.page, firstPage), { timeout: 20_000 }).toBe('');
    const { token } = await pageSession(mail.page);
    // Pages of 50 rows: steps through the conversations at hand, then one more asks the service.
    const localPages = Math.ceil(firstPage.length / 50);
    for (let step = 1; step < localPages; step += 1) {
      await mail.page.click('.list-next');
      await expect.poll(() => rowMismatch(mail.page, firstPage, step * 50)).toBe('');
    }
    await mail.page.click('.list-next');
    const twoPages = await expectedRowIds(mail.page, 'INBOX', 'inbox', 2);
    // The list moves on to the next page only when the new rows fill beyond the current one.
    const shownPage = twoPages.length > localPages * 50 ? localPages : localPages - 1;
    // The rows drawn may be those of the last local page until the service's page is in: the
    // count tells which page the list holds.
    const pageEnd = Math.min(twoPages.length, (shownPage + 1) * 50);
    await expect
      .poll(async () => (await mail.page.textContent('.list-count'))?.trim(), { timeout: 20_000 })
      .toMatch(new RegExp(`^${shownPage * 50 + 1}\\D+${pageEnd} `));
    expect(await rowMismatch(mail.page, twoPages, shownPage * 50)).toBe('');
    const log = await mail.service.requestLog();
    expect(log.some((entry) => entry.path.endsWith('/messages') && entry.query.page === '2' && entry.query.folder === 'INBOX')).toBe(true);
    expect(token).not.toBe('');
  });

  it('shows the last of several quickly chosen folders, even when an earlier reply comes late', async () => {
    await mail.page.click('[data-folder="inbox"]');
    await mail.service.injectFault({ kind: 'delay', method: 'GET', path: '/messages', delayMs: 1500 });
    await mail.page.click('[data-folder="sent"]');
    await mail.page.click('[data-folder="drafts"]');
    await mail.page.click('[data-folder="archive"]');
    await mail.page.waitForURL('**/webmail?folder=archive');
    await mail.page.waitForTimeout(2500);
    expect(await mail.page.textContent('[data-testid="topbar-title"]')).toBe('Archive');
    const archive = await expectedRowIds(mail.page, 'Archive', 'archive');
    if (archive.length === 0) {
      await mail.page.locator('.list-empty').waitFor();
      expect(await rowIds(mail.page)).toEqual([]);
    } else {
      expect(await rowMismatch(mail.page, archive)).toBe('');
    }
  });

  it('shows a message that arrived at the service after the next poll, and opens it', async () => {
    await mail.page.click('[data-folder="inbox"]');
    await rows(mail.page).first().waitFor();
    const subject = `Fresh arrival ${Date.now()}`;
    await mail.service.addMessage({ mailbox: DEMO.email, from: 'news@example.org', fromName: 'News', subject, text: 'Hello' });
    expect(await rows(mail.page).filter({ hasText: subject }).count()).toBe(0);
    // A page that becomes visible polls at once, as the 30 s timer would.
    await mail.page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await rows(mail.page).filter({ hasText: subject }).waitFor();
    expect(await rows(mail.page).first().getAttribute('data-row-id')).toBeTruthy();
    expect(await rows(mail.page).first().textContent()).toContain(subject);

    // Opening it shows the body from the service and writes the message into the address.
    const openedId = await rows(mail.page).first().getAttribute('data-row-id');
    await rows(mail.page).first().click();
    await mail.page.locator('[data-thread-subject]', { hasText: subject }).waitFor();
    await mail.page.locator('[data-email-view]', { hasText: 'Hello' }).waitFor();
    // Read now, the message goes by its new file name: the same message, with the read flag.
    await expect.poll(() => new URL(mail.page.url()).searchParams.get('msg')).toBe(`${openedId}S`);
    await mail.page.screenshot({ path: `${ARTIFACTS}open-conversation.png` });
    // The back button shows on narrow screens only.
    await mail.page.setViewportSize({ width: 700, height: 860 });
    await mail.page.click('[data-email-view] [data-action="back"]');
    await mail.page.waitForURL((url) => !url.searchParams.has('msg'));
    await mail.page.setViewportSize({ width: 1200, height: 860 });
  });

  it('adds a second account and switches back through the account menu', async () => {
    await mail.page.goto(`${mail.origin}/webmail/login?add=1`);
    await signInHere(mail.page, ALEX);
    const inboxRows = await expectedRowIds(mail.page, 'INBOX', 'inbox');
    await expect.poll(() => rowMismatch(mail.page, inboxRows), { timeout: 20_000 }).toBe('');

    await mail.page.setViewportSize({ width: 600, height: 860 });
    await mail.page.click('[data-testid="account-menu-button"]');
    await mail.page.locator('[data-testid="account-menu"]').waitFor();
    await mail.page.screenshot({ path: `${ARTIFACTS}account-menu.png` });
    const reloaded = mail.page.waitForEvent('load');
    await mail.page.click(`[data-account="${DEMO.email}"]`);
    await reloaded;
    await rows(mail.page).first().waitFor();
    expect(await mail.page.evaluate(() => localStorage.getItem('webmail_active_email'))).toBe(DEMO.email);
    const demoRows = await expectedRowIds(mail.page, 'INBOX', 'inbox');
    await expect.poll(() => rowMismatch(mail.page, demoRows), { timeout: 20_000 }).toBe('');
    await mail.page.setViewportSize({ width: 1200, height: 860 });
    expect(mail.errors).toEqual([]);
  });
});
