// Changes made from the mail workspace: moves, deletes, read state, stars, snooze, receipts,
// folders and labels.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi } from '../harness/mail-page';
import { rowIds, rows, stem } from '../workspace/message-rows';
import { refuse, reloadInbox, type ChangeSweepArea } from './change-row';

async function folderStems(page: Page, folder: string): Promise<Set<string>> {
  const data = await mailboxApi<{ messages: { filename: string }[] }>(page, `/messages?folder=${folder}&page=1&perPage=200`);
  return new Set(data.messages.map((message) => stem(message.filename)));
}

/** The first inbox row opened in the reader; answers its id. */
export async function openFirst(page: Page): Promise<string> {
  await reloadInbox(page);
  const [first] = await rowIds(page);
  await rows(page).first().click();
  await page.locator('[data-email-view]').waitFor();
  return first;
}

async function stillInInbox(page: Page, id: unknown): Promise<void> {
  expect((await folderStems(page, 'INBOX')).has(stem(String(id)))).toBe(true);
  await reloadInbox(page);
  expect((await rowIds(page)).map(stem)).toContain(stem(String(id)));
}

const readerAction = (action: string) => async (page: Page) => {
  const first = await openFirst(page);
  await page.click(`[data-email-view] [data-action="${action}"]`);
  return first;
};

export const MAIL_CHANGES: ChangeSweepArea = {
  rows: {
    moveMessage: { trigger: readerAction('archive'), fault: refuse('PUT', '/move'), success: ['Archived'], unchanged: (page, _origin, id) => stillInInbox(page, id) },
    deleteMessage: { trigger: readerAction('delete'), fault: refuse('DELETE', '/messages/'), success: ['Moved to Trash'], unchanged: (page, _origin, id) => stillInInbox(page, id) },
    createLabel: {
      trigger: async (page) => {
        await reloadInbox(page);
        await page.click('[data-testid="mail-folder-sidebar"] [data-action="create-label"]');
        await page.fill('input[placeholder="New label name"]', 'Refused label');
        await page.press('input[placeholder="New label name"]', 'Enter');
      },
      fault: refuse('POST', '/labels'),
      success: ['Label created'],
      unchanged: async (page) => {
        expect((await mailboxApi<{ labels: { slug: string }[] }>(page, '/labels')).labels.map((label) => label.slug)).not.toContain('refused-label');
        expect(await page.locator('[data-label="refused-label"]').count()).toBe(0);
        await reloadInbox(page);
        expect(await page.locator('[data-label="refused-label"]').count()).toBe(0);
      },
    },
  },
  notYetSwept: [
    'setReadStatus', 'setStarred', 'snoozeMessage', 'sendMdn', 'createFolderOnServer', 'renameFolderOnServer', 'deleteFolderOnServer',
    'updateLabel', 'deleteLabel', 'applyLabel', 'removeLabel',
  ],
};
