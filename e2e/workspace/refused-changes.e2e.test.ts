// Changes the mail page asks for while the development mail service refuses them: the reader's
// actions, the list's bulk and row actions. Whatever the user did, the page claims no success it
// did not get, shows the service's reason and, after a reload, matches the service's own lists.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import type { FaultSpec } from '../harness/mail-service';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { rowIds, rows, stem } from './message-rows';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('workspace');
const REASON = 'Mailbox is locked for maintenance';

async function folderStems(page: Page, folder: string): Promise<Set<string>> {
  const data = await mailboxApi<{ messages: { filename: string }[] }>(page, `/messages?folder=${folder}&page=1&perPage=200`);
  return new Set(data.messages.map((message) => stem(message.filename)));
}

const toast = (page: Page, text: string) => page.locator('.toast-card', { hasText: text });
const successToasts = (page: Page) => page.locator('.toast-card[data-toast-type="success"]');

async function reloadInbox(page: Page): Promise<void> {
  await page.goto(new URL('/webmail', page.url()).toString());
  await rows(page).first().waitFor();
}

async function closeToasts(page: Page): Promise<void> {
  for (const close of await page.locator('.toast-card .toast-close').all()) await close.click().catch(() => {});
  await expect.poll(() => page.locator('.toast-card').count()).toBe(0);
}

describe('changes the service refuses, on the mail page', () => {
  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });

  const refuse = (method: string, path: string, times = 50): FaultSpec => ({ kind: 'refuse', status: 500, message: REASON, method, path, times });

  it.each([
    { action: 'archive', fault: refuse('PUT', '/move'), success: 'Archived' },
    { action: 'spam', fault: refuse('PUT', '/move'), success: 'Marked as spam' },
    { action: 'delete', fault: refuse('DELETE', '/messages/'), success: 'Moved to Trash' },
  ])('the reader\'s $action: the conversation stays open and in the inbox, with the reason', async ({ action, fault, success }) => {
    await reloadInbox(mail.page);
    const [first] = await rowIds(mail.page);
    await rows(mail.page).first().click();
    await mail.page.locator('[data-email-view]').waitFor();
    await mail.service.injectFault(fault);
    await mail.page.click(`[data-email-view] [data-action="${action}"]`);
    await toast(mail.page, REASON).waitFor({ timeout: 15_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    expect(await toast(mail.page, success).count()).toBe(0);
    expect(await mail.page.locator('[data-email-view]').count()).toBe(1);
    expect((await rowIds(mail.page)).map(stem)).toContain(stem(first));
    await mail.page.screenshot({ path: `${ARTIFACTS}refused-reader-${action}.png` });
    await mail.service.clearFaults();
    await closeToasts(mail.page);
    expect((await folderStems(mail.page, 'INBOX')).has(stem(first))).toBe(true);
    await reloadInbox(mail.page);
    expect((await rowIds(mail.page)).map(stem)).toContain(stem(first));
  }, 60_000);

  it('bulk mark read with one request refused counts what the service took', async () => {
    await reloadInbox(mail.page);
    const chosen = (await rowIds(mail.page)).slice(0, 3);
    // Each chosen row unread at the service first, so every one of them asks.
    for (const id of chosen) await mailboxApi(mail.page, `/messages/${encodeURIComponent(id)}/read`, { method: 'PUT', body: { read: false, folder: 'INBOX' } }).catch(() => undefined);
    await reloadInbox(mail.page);
    const ids = (await rowIds(mail.page)).slice(0, 3);
    for (const id of ids) await mail.page.locator(`.message-row[data-row-id="${id}"] .message-row-checkbox`).click();
    await mail.service.injectFault(refuse('PUT', '/read', 1));
    await mail.page.click('.list-bulk[data-action="read"]');
    await toast(mail.page, 'as read').first().waitFor({ timeout: 15_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    expect(await mail.page.locator('.toast-card .toast-title').allInnerTexts()).toEqual(['Marked 2 of 3 as read']);
    await closeToasts(mail.page);
  }, 60_000);

  it('a row\'s archive button that the service refuses keeps the row and says why', async () => {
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
});
