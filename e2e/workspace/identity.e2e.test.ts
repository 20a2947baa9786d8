// The workspace keeps hold of the right message through the real mail page in chromium against
// the development mail service: a message renamed by its read mark, stars on conversations,
// a renamed open folder, a poll after "load more", permanent deletes and the palette's folder
// jump. The service's records and its request log judge what happened.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { DEMO_ACCOUNTS, e2eMailService } from '../harness/mail-service';
import { normalizeApiMessage, type MailMessage } from '../../web/data/offline';
import { groupConversations, sortNewestFirst } from '../../web/mail/workspace/grouping';
import { apiSignIn, keepSignedIn, mailboxApi, useMailPage } from '../harness/mail-page';
import { rowIds, rows, serviceListShown, stem } from './message-rows';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('workspace');
// A bulk inbox: one message per conversation, many of them unread, and more than a list page.
const BULK_SIZE = 6000;

const control = e2eMailService;
const msgParam = (page: Page) => new URL(page.url()).searchParams.get('msg');

async function blur(page: Page): Promise<void> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

/** The first page of a service folder, mapped as the page maps it. */
async function serviceFolder(page: Page, folder: string, slug: string): Promise<MailMessage[]> {
  const { messages } = await mailboxApi<{ messages: Record<string, unknown>[] }>(page, `/messages?folder=${encodeURIComponent(folder)}&page=1&perPage=200`);
  return messages.map((record) => normalizeApiMessage(record, slug, ''));
}

async function isStarredAtService(page: Page, id: string): Promise<boolean> {
  const { message } = await mailboxApi<{ message: { flags: { flagged: boolean } } }>(page, `/message?id=${encodeURIComponent(id)}&peek=1`);
  return message.flags.flagged;
}

async function moveAtService(page: Page, ids: readonly string[], folder: string): Promise<void> {
  for (const id of ids) await mailboxApi(page, `/messages/${encodeURIComponent(id)}/move`, { method: 'PUT', body: { folder } });
}

/** Body fetches of the request log, by message id. */
async function bodyFetches(): Promise<string[]> {
  return (await control().requestLog()).filter((entry) => entry.method === 'GET' && entry.path.endsWith('/message')).map((entry) => entry.query.id);
}

/** Waits until the page has made no request for a while: its reading ahead is done. */
async function settled(quietMs = 1500): Promise<void> {
  let last = -1;
  for (;;) {
    const count = (await control().requestLog()).length;
    if (count === last) return;
    last = count;
    await new Promise((resolve) => setTimeout(resolve, quietMs));
  }
}

async function showFolder(page: Page, slug: string): Promise<void> {
  await page.locator(`[data-testid="mail-folder-sidebar"] [data-folder="${slug}"]`).click();
  await expect.poll(() => new URL(page.url()).searchParams.get('folder')).toBe(slug === 'inbox' ? null : slug);
}

/**
 * The mail page in the classic layout (the list beside the open conversation, the open row
 * marked), stored on the device before its first load: one load of the large inbox, not two.
 */
async function openInClassicLayout(page: Page, origin: string): Promise<void> {
  await keepSignedIn(page, origin);
  await page.evaluate(() => localStorage.setItem('velmora.desktopLayout', 'classic'));
  await page.goto(`${origin}/webmail`);
  await rows(page).first().waitFor();
}

describe('the workspace keeps hold of the right message', () => {
  const mail = useMailPage({
    size: BULK_SIZE,
    browser: { viewport: { width: 1280, height: 900 } },
    // Keys on at the service before the page's first load, which reads them.
    before: async () => mailboxApi(await apiSignIn(DEMO_ACCOUNTS[0]), '/settings', { method: 'PUT', body: { settings: { keyboardShortcutsEnabled: true } } }),
    signIn: false,
  });
  beforeAll(async () => {
    await openInClassicLayout(mail.page, mail.origin);
  });

  it('opens an unread message on page 2: its body shows, j and k move, the address carries its new id', async () => {
    const firstOfPage1 = (await rowIds(mail.page))[0];
    await mail.page.click('.list-next');
    await expect.poll(async () => (await rowIds(mail.page))[0]).not.toBe(firstOfPage1);
    expect((await mail.page.textContent('.list-count'))?.trim()).toMatch(/^51\D/);
    // A row whose newest message is unread: its id still lacks the read flag.
    const unread = mail.page.locator('.message-row[data-unread="true"][data-row-id$=":2,"]');
    const oldId = (await unread.first().getAttribute('data-row-id')) ?? '';
    expect(oldId).not.toBe('');
    const { message } = await mailboxApi<{ message: { text: string } }>(mail.page, `/message?id=${encodeURIComponent(oldId)}&peek=1`);
    const bodyLine = message.text.split('\n').find((line) => line.trim().length > 20)?.trim() ?? '';
    expect(bodyLine).not.toBe('');

    await unread.first().click();
    const view = mail.page.locator('[data-email-view]');
    await view.filter({ hasText: bodyLine }).waitFor({ timeout: 15_000 });
    await expect.poll(() => msgParam(mail.page)).not.toBe(oldId);
    const newId = msgParam(mail.page) ?? '';
    expect(stem(newId)).toBe(stem(oldId));
    expect(newId).toMatch(/:2,S$/);
    // The row carries the new id and is marked open.
    await expect.poll(() => mail.page.locator(`.message-row[data-row-id="${newId}"]`).getAttribute('class')).toContain('row-open');
    await mail.page.screenshot({ path: `${ARTIFACTS}identity-page2-open.png` });

    await blur(mail.page);
    await mail.page.keyboard.press('j');
    await expect.poll(() => msgParam(mail.page)).not.toBe(newId);
    expect(stem(msgParam(mail.page) ?? '')).not.toBe(stem(newId));
    await mail.page.keyboard.press('k');
    await expect.poll(() => msgParam(mail.page)).toBe(newId);
    await view.filter({ hasText: bodyLine }).waitFor();
    expect(await rowIds(mail.page)).toContain(newId);
  });

  it('stars and unstars a conversation whose older message is starred, and cycles three variants back to unstarred', async () => {
    // The reload after the service-side star below gives the fresh page.
    const conversations = groupConversations(sortNewestFirst(await serviceFolder(mail.page, 'INBOX', 'inbox')), { threading: true, folder: 'inbox', companions: [] });
    const row = conversations.slice(0, 40).find((entry) => entry.messages.length >= 2 && entry.messages.every((message) => !message.isStarred));
    expect(row).toBeDefined();
    const ids = row!.messages.map((message) => message._id);
    const older = ids.find((id) => id !== row!.latest._id) ?? '';
    await mailboxApi(mail.page, `/messages/${encodeURIComponent(older)}/star`, { method: 'PUT', body: { starred: true } });
    await mail.page.reload();
    const star = mail.page.locator(`.message-row[data-row-id="${row!.latest._id}"] .multi-star-button`);
    await expect.poll(() => star.getAttribute('data-variant'), { timeout: 10_000 }).toBe('yellow-star');
    // The offline copy shows first; the service's page follows: click once it is in.
    await serviceListShown(mail.page);

    await star.click();
    await expect.poll(() => star.getAttribute('data-variant'), { timeout: 10_000 }).toBe('');
    await expect.poll(async () => Promise.all(ids.map((id) => isStarredAtService(mail.page, id))), { timeout: 10_000 }).toEqual(ids.map(() => false));
    await mail.page.screenshot({ path: `${ARTIFACTS}identity-star-cleared.png` });

    await mailboxApi(mail.page, '/settings', { method: 'PUT', body: { settings: { starsInUse: ['yellow-star', 'red-star', 'blue-star'] } } });
    await mail.page.reload();
    await star.waitFor();
    await serviceListShown(mail.page);
    for (const variant of ['yellow-star', 'red-star', 'blue-star']) {
      await star.click();
      await expect.poll(() => star.getAttribute('data-variant'), { timeout: 10_000 }).toBe(variant);
      await expect.poll(async () => Promise.all(ids.map((id) => isStarredAtService(mail.page, id))), { timeout: 10_000 }).toEqual(ids.map(() => true));
    }
    await mail.page.screenshot({ path: `${ARTIFACTS}identity-star-blue.png` });
    await star.click();
    await expect.poll(() => star.getAttribute('data-variant'), { timeout: 10_000 }).toBe('');
    await expect.poll(async () => Promise.all(ids.map((id) => isStarredAtService(mail.page, id))), { timeout: 10_000 }).toEqual(ids.map(() => false));
  });

  it('keeps the rows loaded with "load more" through a poll, and fetches no body twice', async () => {
    await showFolder(mail.page, 'inbox');
    await mail.page.reload();
    await rows(mail.page).first().waitFor();
    await control().clearRequestLog();
    // Steps through the pages at hand until the list asks the service for its second page.
    await expect.poll(async () => {
      if (await mail.page.locator('.list-next').isEnabled()) await mail.page.click('.list-next');
      return (await control().requestLog()).some((entry) => entry.path.endsWith('/messages') && entry.query.page === '2');
    }, { timeout: 20_000, interval: 300 }).toBe(true);
    await settled();
    const shownBefore = await rowIds(mail.page);
    const countBefore = (await mail.page.textContent('.list-count'))?.trim();
    const fetchedBefore = await bodyFetches();
    expect(fetchedBefore.length).toBeGreaterThan(0);

    await mail.page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
    // The wake-up's poll (on a slow machine the timed poll may come as well).
    await expect.poll(async () => (await control().requestLog()).filter((entry) => entry.path.endsWith('/messages') && entry.query.page === '1').length).toBeGreaterThanOrEqual(2);
    await settled();
    expect(await rowIds(mail.page)).toEqual(shownBefore);
    expect((await mail.page.textContent('.list-count'))?.trim()).toBe(countBefore);
    const fetchedAfter = (await bodyFetches()).slice(fetchedBefore.length);
    expect(fetchedAfter.filter((id) => fetchedBefore.includes(id))).toEqual([]);
    await mail.page.screenshot({ path: `${ARTIFACTS}identity-after-poll.png` });
  });

  it('keeps the rows of the open custom folder when it is renamed', async () => {
    const moved = (await serviceFolder(mail.page, 'INBOX', 'inbox')).slice(0, 3).map((message) => message._id);
    await moveAtService(mail.page, moved, 'Projects');
    await mail.page.reload();
    await rows(mail.page).first().waitFor();
    await showFolder(mail.page, 'projects');
    await expect.poll(async () => (await rowIds(mail.page)).map(stem).sort(), { timeout: 10_000 }).toEqual(moved.map(stem).sort());

    const entry = mail.page.locator('[data-testid="mail-folder-sidebar"] [data-folder="projects"]');
    await entry.hover();
    await entry.locator('[data-action="rename-folder"]').click();
    await mail.page.locator('.sidebar-name-input').fill('Roadmap');
    await mail.page.locator('.sidebar-name-input').press('Enter');
    await mail.page.locator('[data-testid="mail-folder-sidebar"] [data-folder="roadmap"]').waitFor();
    expect((await rowIds(mail.page)).map(stem).sort()).toEqual(moved.map(stem).sort());
    await mail.page.waitForTimeout(1500);
    expect((await rowIds(mail.page)).map(stem).sort()).toEqual(moved.map(stem).sort());
    expect(await mail.page.textContent('[data-testid="topbar-title"]')).toBe('Roadmap');
    expect((await serviceFolder(mail.page, 'Roadmap', 'roadmap')).map((message) => stem(message._id)).sort()).toEqual(moved.map(stem).sort());
    await mail.page.screenshot({ path: `${ARTIFACTS}identity-renamed-folder.png` });
  });

  it('asks before a permanent delete in Trash, and reports a failed delete when emptying it', async () => {
    const doomed = (await serviceFolder(mail.page, 'INBOX', 'inbox')).slice(0, 4).map((message) => message._id);
    for (const id of doomed) await mailboxApi(mail.page, `/messages/${encodeURIComponent(id)}`, { method: 'DELETE' });
    await showFolder(mail.page, 'trash');
    await expect.poll(async () => (await rowIds(mail.page)).length, { timeout: 10_000 }).toBe(4);

    const first = (await rowIds(mail.page))[0];
    await mail.page.locator(`.message-row[data-row-id="${first}"] .message-row-checkbox`).click();
    await mail.page.click('.list-bulk[data-action="delete"]');
    const dialog = mail.page.locator('.confirmation-panel');
    await dialog.filter({ hasText: 'Delete permanently?' }).waitFor();
    await mail.page.screenshot({ path: `${ARTIFACTS}identity-permanent-delete-asks.png` });
    await dialog.locator('.confirmation-cancel').click();
    // The question is gone (its closing transition too) before the next one is asked.
    await expect.poll(() => dialog.count()).toBe(0);
    expect((await serviceFolder(mail.page, 'Trash', 'trash')).map((message) => stem(message._id))).toContain(stem(first));

    await mail.page.click('.list-bulk[data-action="delete"]');
    await dialog.locator('.confirmation-confirm').click();
    await expect.poll(async () => (await serviceFolder(mail.page, 'Trash', 'trash')).map((message) => stem(message._id))).not.toContain(stem(first));

    // One of the three left is refused by the service.
    const refused = stem((await serviceFolder(mail.page, 'Trash', 'trash'))[1]._id);
    await control().injectFault({ kind: 'html-500', method: 'DELETE', path: refused });
    await mail.page.click('.list-empty-folder');
    await dialog.filter({ hasText: 'Empty Trash?' }).locator('.confirmation-confirm').click();
    const toast = mail.page.locator('.toast-card', { hasText: 'Trash: 2 of 3 deleted' });
    await toast.waitFor();
    expect(await toast.textContent()).toContain("1 couldn't be deleted");
    expect(await mail.page.locator('.toast-card', { hasText: 'emptied' }).count()).toBe(0);
    expect((await serviceFolder(mail.page, 'Trash', 'trash')).map((message) => stem(message._id))).toEqual([refused]);
    await expect.poll(async () => (await rowIds(mail.page)).map(stem)).toEqual([refused]);
    await mail.page.screenshot({ path: `${ARTIFACTS}identity-empty-trash-failure.png` });
  });

  it('goes to Archive from the palette during a search: the search and selection stay behind', async () => {
    const archived = (await serviceFolder(mail.page, 'INBOX', 'inbox')).slice(0, 2).map((message) => message._id);
    await moveAtService(mail.page, archived, 'Archive');
    await showFolder(mail.page, 'inbox');
    await rows(mail.page).first().waitFor();
    await mail.page.fill('.mail-message-list .search-field-input', 'planning');
    await expect.poll(async () => (await rows(mail.page).first().textContent())?.toLowerCase() ?? '', { timeout: 10_000 }).toContain('planning');
    await mail.page.locator('.message-row .message-row-checkbox').first().click();
    await blur(mail.page);
    await mail.page.keyboard.press('Control+K');
    await mail.page.keyboard.type('go to archive');
    await mail.page.keyboard.press('Enter');
    await expect.poll(() => mail.page.textContent('[data-testid="topbar-title"]')).toBe('Archive');
    expect(await mail.page.inputValue('.mail-message-list .search-field-input')).toBe('');
    await expect.poll(async () => (await rowIds(mail.page)).map(stem).sort(), { timeout: 10_000 }).toEqual(archived.map(stem).sort());
    expect(await mail.page.locator('.message-row[aria-selected="true"]').count()).toBe(0);
    await mail.page.screenshot({ path: `${ARTIFACTS}identity-palette-archive.png` });
    expect(mail.errors).toEqual([]);
  });
});
