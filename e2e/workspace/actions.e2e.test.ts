// Mail actions through the real mail page in chromium against the development mail service:
// archiving selected conversations, searching with chips, and snoozing from the picker. The
// service's own lists are the judge of what happened.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { normalizeApiMessage, type MailMessage } from '../../web/data/offline';
import { groupConversations, sortNewestFirst } from '../../web/mail/workspace/grouping';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { mailboxApi, pageSession, useMailPage } from '../harness/mail-page';
import { rowIds, rows, stem } from './message-rows';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('workspace');

/** Every message of a service folder (or view), mapped as the page maps them. */
async function folderMessages(page: Page, folder: string, slug: string): Promise<MailMessage[]> {
  const { mailboxId } = await pageSession(page);
  const list: MailMessage[] = [];
  for (let number = 1; ; number += 1) {
    const data = await mailboxApi<{ messages: Record<string, unknown>[] }>(page, `/messages?folder=${folder}&page=${number}&perPage=200`);
    list.push(...data.messages.map((record) => normalizeApiMessage(record, slug, mailboxId)));
    if (data.messages.length < 200) return list;
  }
}

const stems = (list: readonly MailMessage[]) => new Set(list.map((message) => stem(message._id)));

async function searchIds(page: Page, q: string): Promise<Set<string>> {
  const data = await mailboxApi<{ messages: { filename: string }[] }>(page, '/search', { method: 'POST', body: { q, folder: 'anywhere', limit: 500 } });
  return new Set(data.messages.map((hit) => hit.filename));
}

describe('mail actions on the mail page against the development mail service', () => {
    // The seeded mailbox with conversations and Sent replies, whatever size an earlier suite left.
  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1200, height: 860 } }, signIn: { untilRows: true } });

  it('archives three selected conversations: all their inbox messages move to the archive', async () => {
    const inbox = await folderMessages(mail.page, 'INBOX', 'inbox');
    const sent = await folderMessages(mail.page, 'Sent', 'sent');
    const conversations = groupConversations(sortNewestFirst(inbox), { threading: true, folder: 'inbox', companions: sent });
    // The first rows on screen, and at least one of them a conversation of several messages.
    await expect.poll(async () => (await rowIds(mail.page)).slice(0, 3).join(), { timeout: 20_000 }).toBe(
      conversations.slice(0, 3).map((row) => row.latest._id).join(),
    );
    const chosen = conversations.slice(0, 6).filter((row) => row.messages.length > 1).slice(0, 1);
    chosen.push(...conversations.slice(0, 6).filter((row) => !chosen.includes(row)).slice(0, 3 - chosen.length));
    const moving = chosen.flatMap((row) => row.messages.filter((message) => message.folder === 'inbox'));
    const replies = chosen.flatMap((row) => row.messages.filter((message) => message.folder === 'sent'));
    expect(moving.length).toBeGreaterThan(3);

    for (const row of chosen) await mail.page.locator(`.message-row[data-row-id="${row.latest._id}"] .message-row-checkbox`).click();
    await mail.page.click('.list-bulk[data-action="archive"]');
    await mail.page.locator('.toast-card', { hasText: 'Archived' }).waitFor();
    const chosenIds = chosen.map((row) => row.latest._id);
    await expect.poll(async () => (await rowIds(mail.page)).filter((id) => chosenIds.includes(id))).toEqual([]);

    const after = { inbox: stems(await folderMessages(mail.page, 'INBOX', 'inbox')), archive: stems(await folderMessages(mail.page, 'Archive', 'archive')) };
    for (const message of moving) {
      expect(after.inbox.has(stem(message._id))).toBe(false);
      expect(after.archive.has(stem(message._id))).toBe(true);
    }
    // The replies that joined the conversations from Sent stay in Sent.
    const sentAfter = stems(await folderMessages(mail.page, 'Sent', 'sent'));
    for (const message of replies) expect(sentAfter.has(stem(message._id))).toBe(true);
    expect(await mail.page.locator('.toast-card', { hasText: `${moving.length} emails` }).count()).toBe(1);
    await mail.page.screenshot({ path: `${ARTIFACTS}inbox-after-archive.png` });
  });

  it('searches with chips and widens the results when a chip is removed', async () => {
    // A sender with some mail with attachments and some without.
    const withFiles = await mailboxApi<{ messages: { from: string }[] }>(mail.page, '/search', { method: 'POST', body: { q: 'has:attachment', folder: 'anywhere', limit: 500 } });
    let sender = '';
    for (const from of new Set(withFiles.messages.map((hit) => hit.from))) {
      if ((await searchIds(mail.page, `from:${from}`)).size > (await searchIds(mail.page, `from:${from} has:attachment`)).size) {
        sender = from;
        break;
      }
    }
    expect(sender).not.toBe('');
    const narrow = await searchIds(mail.page, `from:${sender} has:attachment`);
    const wide = await searchIds(mail.page, `from:${sender}`);

    await mail.page.fill('.mail-message-list .search-field-input', `from:${sender} has:attachment`);
    await expect.poll(async () => {
      const shown = await rowIds(mail.page);
      return shown.length > 0 && shown.every((id) => narrow.has(id));
    }, { timeout: 10_000 }).toBe(true);
    expect(await mail.page.locator('.search-chip').count()).toBe(2);
    await mail.page.screenshot({ path: `${ARTIFACTS}search-chips.png` });

    await mail.page.locator('.search-chip', { hasText: 'attachment' }).locator('.search-chip-remove').click();
    await expect.poll(async () => {
      const shown = await rowIds(mail.page);
      return shown.every((id) => wide.has(id)) && shown.some((id) => !narrow.has(id));
    }, { timeout: 10_000 }).toBe(true);
    expect(await mail.page.locator('.search-chip').count()).toBe(1);
    expect(await mail.page.inputValue('.mail-message-list .search-field-input')).toBe(`from:${sender}`);

    await mail.page.click('.search-chips-clear');
    await expect.poll(async () => mail.page.locator('.search-chip').count()).toBe(0);
  });

  it('snoozes a conversation from the picker: it leaves the inbox and the service holds it snoozed', async () => {
    await rows(mail.page).first().waitFor();
    const inbox = await folderMessages(mail.page, 'INBOX', 'inbox');
    const sent = await folderMessages(mail.page, 'Sent', 'sent');
    const first = rows(mail.page).first();
    const id = (await first.getAttribute('data-row-id')) ?? '';
    const conversation = groupConversations(sortNewestFirst(inbox), { threading: true, folder: 'inbox', companions: sent }).find((row) => row.latest._id === id);
    expect(conversation).toBeDefined();
    // Its replies from Sent stay in Sent; the inbox messages are the ones snoozed.
    const snoozing = conversation!.messages.filter((message) => message.folder === 'inbox');
    await first.hover();
    await first.locator('button[aria-label="Snooze"]').click();
    await mail.page.click('.snooze-preset[data-preset="tomorrow"]');
    await mail.page.locator('.toast-card', { hasText: 'Snoozed' }).waitFor();
    await expect.poll(async () => (await rowIds(mail.page)).includes(id)).toBe(false);

    const snoozed = stems(await folderMessages(mail.page, 'snoozed', 'snoozed'));
    const inboxAfter = stems(await folderMessages(mail.page, 'INBOX', 'inbox'));
    for (const message of snoozing) {
      expect(snoozed.has(stem(message._id))).toBe(true);
      expect(inboxAfter.has(stem(message._id))).toBe(false);
    }
    expect(mail.errors).toEqual([]);
  });
});
