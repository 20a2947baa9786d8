// Changes made from the mail workspace while the development mail service refuses them: the
// area's table, then the cases where part of a batch or a row's own button is refused, and the
// folder lists, searches and message bodies it refuses.
import { describe, expect, it } from 'vitest';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { useMailPage } from '../harness/mail-page';
import { rowIds, rows, stem } from '../workspace/message-rows';
import { SMALL_MAILBOX } from './small-mailbox';
import { artifactsFolder } from '../harness/artifacts';
import { closeToasts, refuse, reloadInbox, successToasts, sweepChangeRows, toast, REASON } from './change-row';
import { MAIL_CHANGES, openFirst } from './mail-rows';

const ARTIFACTS = artifactsFolder('refusals');

describe('mail changes the service refuses', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });

  sweepChangeRows(mail, MAIL_CHANGES.rows, { loadsOwnScreen: true });

  /** The list says its load failed, with the reason and no empty text; once the service answers again, Try again brings the rows. */
  async function failedListRetried(shot: string): Promise<void> {
    const failed = mail.page.locator('[data-testid="list-load-failed"]');
    await failed.filter({ hasText: REASON }).waitFor({ timeout: 15_000 });
    expect(await mail.page.locator('.list-empty').count()).toBe(0);
    await mail.page.screenshot({ path: `${ARTIFACTS}${shot}.png` });
    await mail.service.clearFaults();
    await failed.locator('[data-testid="load-retry"]').click();
    await rows(mail.page).first().waitFor({ timeout: 15_000 });
    expect(await failed.count()).toBe(0);
  }

  it('the reader keeps a refused conversation open and in the list', async () => {
    await mail.service.clearFaults();
    const first = await openFirst(mail.page);
    await mail.service.injectFault(refuse('PUT', '/move'));
    await mail.page.click('[data-email-view] [data-action="spam"]');
    await toast(mail.page, REASON).waitFor({ timeout: 15_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    expect(await mail.page.locator('[data-email-view]').count()).toBe(1);
    expect((await rowIds(mail.page)).map(stem)).toContain(stem(first));
    await mail.service.clearFaults();
    await closeToasts(mail.page);
  }, 60_000);

  it('bulk mark read with one request refused counts what the service took', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    const ids = (await rowIds(mail.page)).slice(0, 3);
    for (const id of ids) await mail.page.locator(`.message-row[data-row-id="${id}"] .message-row-checkbox`).click();
    await mail.service.injectFault(refuse('PUT', '/read', 1));
    await mail.page.click('.list-bulk[data-action="read"]');
    await toast(mail.page, 'as read').first().waitFor({ timeout: 15_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    const [title, ...others] = await mail.page.locator('.toast-card .toast-title').allInnerTexts();
    expect(others).toEqual([]);
    // A row may stand for a conversation of several messages: one of them was refused.
    const [, done, total] = /^Marked (\d+) of (\d+) as read$/.exec(title) ?? [];
    expect(Number(total) - Number(done)).toBe(1);
    await closeToasts(mail.page);
  }, 60_000);

  it('a row\'s archive button that the service refuses keeps the row and says why', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    const [first] = await rowIds(mail.page);
    await mail.service.injectFault(refuse('PUT', '/move'));
    await rows(mail.page).first().hover();
    await rows(mail.page).first().locator('.message-row-hover button').first().click();
    await toast(mail.page, REASON).waitFor({ timeout: 15_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    expect((await rowIds(mail.page)).map(stem)).toContain(stem(first));
    await mail.service.clearFaults();
    await closeToasts(mail.page);
  }, 60_000);

  it('a folder the service will not list says so with the reason and a Retry, never that it is empty', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    await mail.service.injectFault(refuse('GET', '/messages'));
    await mail.page.click('[data-testid="mail-folder-sidebar"] button[data-folder="archive"]');
    await failedListRetried('folder-load-refused');
    await closeToasts(mail.page);
  }, 60_000);

  it('a refused refresh says why and keeps the rows it had', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    const before = await rowIds(mail.page);
    await mail.service.injectFault(refuse('GET', '/messages'));
    await mail.page.click('.list-refresh');
    await toast(mail.page, "Couldn't refresh Inbox").filter({ hasText: REASON }).waitFor({ timeout: 15_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    expect(await rowIds(mail.page)).toEqual(before);
    await mail.service.clearFaults();
    await closeToasts(mail.page);
  }, 60_000);

  it('a search the service refuses says so with the reason and a Retry, never that nothing matched', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    await mail.service.injectFault(refuse('POST', '/search'));
    await mail.page.fill('.mail-message-list .search-field-input', 'Budget');
    await failedListRetried('search-refused');
    await mail.page.fill('.mail-message-list .search-field-input', '');
    await closeToasts(mail.page);
  }, 60_000);

  it('a folder list the service refuses leaves the sidebar as it was', async () => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    const sidebar = mail.page.locator('[data-testid="mail-folder-sidebar"]');
    const unread = await sidebar.locator('[data-testid="folder-unread"]').innerText();
    await mail.service.clearRequestLog();
    await mail.service.injectFault(refuse('GET', '/folders'));
    await sidebar.locator('button[data-folder="sent"]').click();
    await expect.poll(async () => (await mail.service.requestLog()).some((entry) => entry.method === 'GET' && entry.path.endsWith('/folders') && entry.status === 500), { timeout: 15_000 }).toBe(true);
    await rows(mail.page).first().waitFor();
    expect(await sidebar.locator('[data-folder="projects"]').count()).toBe(1);
    expect(await sidebar.locator('[data-testid="folder-unread"]').innerText()).toBe(unread);
    await mail.service.clearFaults();
  }, 60_000);

  it('a message body the service refuses says so with the reason and a Retry, never the preview as the body', async () => {
    // The second page's rows are past the list's read-ahead: their bodies are fetched on opening.
    // A small inbox has no second page.
    await mail.service.reset({ size: DEFAULT_SIZE });
    await reloadInbox(mail.page);
    const firstPage = await rowIds(mail.page);
    await mail.page.click('.list-next');
    await expect.poll(async () => (await rowIds(mail.page))[0] !== firstPage[0]).toBe(true);
    const single = rows(mail.page).filter({ hasNot: mail.page.locator('.message-row-count:not([hidden])') }).first();
    // The service refuses every body from now on (GET …/message?id=…), the list's read-ahead of the
    // first page's bodies too, which may still be on its way.
    await mail.service.injectFault(refuse('GET', '/message', 500));
    await single.click();
    const failed = mail.page.locator('[data-email-view] [data-testid="load-failed"]');
    await failed.filter({ hasText: REASON }).waitFor({ timeout: 15_000 });
    expect(await mail.page.locator('[data-email-view] [data-body-preview]').count()).toBe(0);
    await mail.page.screenshot({ path: `${ARTIFACTS}body-refused.png` });
    await mail.service.clearFaults();
    await failed.locator('[data-testid="load-retry"]').click();
    await mail.page.locator('[data-email-view] [data-body-text], [data-email-view] .mail-html-body, [data-email-view] iframe').first().waitFor({ timeout: 15_000 });
    expect(await failed.count()).toBe(0);
    await closeToasts(mail.page);
  }, 60_000);
});
