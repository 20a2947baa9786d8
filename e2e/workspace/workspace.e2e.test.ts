// The mail page in chromium against the development mail service: sign in, the inbox from the
// offline copy before the service answers, paging, quick folder switches, new mail after a
// poll, and switching accounts.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, mailServiceControl, resetMailService } from '../harness/mail-service';
import { normalizeApiMessage, type MailMessage } from '../../web/data/offline';
import { groupConversations, sortNewestFirst } from '../../web/mail/workspace/grouping';
import { closeMailPage, mailboxApi, openMailPage, pageSession, submitSignIn, type Account, type FixtureServer } from '../harness/mail-page';
import { rowIds, rows } from './message-rows';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/workspace/', import.meta.url));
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
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];
  const control = () => mailServiceControl(e2eMailServiceOrigin());

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await resetMailService({ size: MAILBOX_SIZE });
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1200, height: 860 } }));
  });
  afterAll(() => closeMailPage({ browser, server }));

  it('signs in to the inbox, and after a reload shows the offline copy before the service answers', async () => {
    await page.goto(`${server.origin}/`);
    await page.waitForURL('**/webmail/login');
    await signInHere(page, DEMO);
    const inbox = await expectedRowIds(page, 'INBOX', 'inbox');
    await expect.poll(() => rowMismatch(page, inbox), { timeout: 20_000 }).toBe('');
    expect(await page.textContent('[data-testid="topbar-title"]')).toBe('Inbox');
    await page.screenshot({ path: `${ARTIFACTS}inbox.png` });

    // The service holds the folder request for 12 s; the rows must show before it answers.
    await control().injectFault({ kind: 'delay', method: 'GET', path: '/messages', delayMs: 12_000 });
    const started = Date.now();
    await page.reload();
    await rows(page).first().waitFor({ timeout: 10_000 });
    expect(Date.now() - started).toBeLessThan(11_000);
    // Sent joins the conversations only once the service has answered for the inbox.
    expect(await rowMismatch(page, await expectedRowIds(page, 'INBOX', 'inbox', 1, false))).toBe('');
    await control().clearFaults();
  });

  it('loads page 2 of the folder on request', async () => {
    await page.reload();
    const firstPage = await expectedRowIds(page, 'INBOX', 'inbox');
    await expect.poll(() => rowMismatch(page, firstPage), { timeout: 20_000 }).toBe('');
    const { token } = await pageSession(page);
    // Pages of 50 rows: steps through the conversations at hand, then one more asks the service.
    const localPages = Math.ceil(firstPage.length / 50);
    for (let step = 1; step < localPages; step += 1) {
      await page.click('.list-next');
      await expect.poll(() => rowMismatch(page, firstPage, step * 50)).toBe('');
    }
    await page.click('.list-next');
    const twoPages = await expectedRowIds(page, 'INBOX', 'inbox', 2);
    // The list moves on to the next page only when the new rows fill beyond the current one.
    const shownPage = twoPages.length > localPages * 50 ? localPages : localPages - 1;
    await expect.poll(() => rowMismatch(page, twoPages, shownPage * 50), { timeout: 20_000 }).toBe('');
    const pageEnd = Math.min(twoPages.length, (shownPage + 1) * 50);
    expect((await page.textContent('.list-count'))?.trim()).toMatch(new RegExp(`^${shownPage * 50 + 1}\\D+${pageEnd} `));
    const log = await control().requestLog();
    expect(log.some((entry) => entry.path.endsWith('/messages') && entry.query.page === '2' && entry.query.folder === 'INBOX')).toBe(true);
    expect(token).not.toBe('');
  });

  it('shows the last of several quickly chosen folders, even when an earlier reply comes late', async () => {
    await page.click('[data-folder="inbox"]');
    await control().injectFault({ kind: 'delay', method: 'GET', path: '/messages', delayMs: 1500 });
    await page.click('[data-folder="sent"]');
    await page.click('[data-folder="drafts"]');
    await page.click('[data-folder="archive"]');
    await page.waitForURL('**/webmail?folder=archive');
    await page.waitForTimeout(2500);
    expect(await page.textContent('[data-testid="topbar-title"]')).toBe('Archive');
    const archive = await expectedRowIds(page, 'Archive', 'archive');
    if (archive.length === 0) {
      await page.locator('.list-empty').waitFor();
      expect(await rowIds(page)).toEqual([]);
    } else {
      expect(await rowMismatch(page, archive)).toBe('');
    }
  });

  it('shows a message that arrived at the service after the next poll, and opens it', async () => {
    await page.click('[data-folder="inbox"]');
    await rows(page).first().waitFor();
    const subject = `Fresh arrival ${Date.now()}`;
    await control().addMessage({ mailbox: DEMO.email, from: 'news@example.org', fromName: 'News', subject, text: 'Hello' });
    expect(await rows(page).filter({ hasText: subject }).count()).toBe(0);
    // A page that becomes visible polls at once, as the 30 s timer would.
    await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    await rows(page).filter({ hasText: subject }).waitFor();
    expect(await rows(page).first().getAttribute('data-row-id')).toBeTruthy();
    expect(await rows(page).first().textContent()).toContain(subject);

    // Opening it shows the body from the service and writes the message into the address.
    const openedId = await rows(page).first().getAttribute('data-row-id');
    await rows(page).first().click();
    await page.locator('[data-thread-subject]', { hasText: subject }).waitFor();
    await page.locator('[data-email-view]', { hasText: 'Hello' }).waitFor();
    // Read now, the message goes by its new file name: the same message, with the read flag.
    await expect.poll(() => new URL(page.url()).searchParams.get('msg')).toBe(`${openedId}S`);
    await page.screenshot({ path: `${ARTIFACTS}open-conversation.png` });
    // The back button shows on narrow screens only.
    await page.setViewportSize({ width: 700, height: 860 });
    await page.click('[data-email-view] [data-action="back"]');
    await page.waitForURL((url) => !url.searchParams.has('msg'));
    await page.setViewportSize({ width: 1200, height: 860 });
  });

  it('adds a second account and switches back through the account menu', async () => {
    await page.goto(`${server.origin}/webmail/login?add=1`);
    await signInHere(page, ALEX);
    const inboxRows = await expectedRowIds(page, 'INBOX', 'inbox');
    await expect.poll(() => rowMismatch(page, inboxRows), { timeout: 20_000 }).toBe('');

    await page.setViewportSize({ width: 600, height: 860 });
    await page.click('[data-testid="account-menu-button"]');
    await page.locator('[data-testid="account-menu"]').waitFor();
    await page.screenshot({ path: `${ARTIFACTS}account-menu.png` });
    const reloaded = page.waitForEvent('load');
    await page.click(`[data-account="${DEMO.email}"]`);
    await reloaded;
    await rows(page).first().waitFor();
    expect(await page.evaluate(() => localStorage.getItem('webmail_active_email'))).toBe(DEMO.email);
    const demoRows = await expectedRowIds(page, 'INBOX', 'inbox');
    await expect.poll(() => rowMismatch(page, demoRows), { timeout: 20_000 }).toBe('');
    await page.setViewportSize({ width: 1200, height: 860 });
    expect(errors).toEqual([]);
  });
});
