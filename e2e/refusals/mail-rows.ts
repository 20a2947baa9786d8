// Changes made from the mail workspace: moves, deletes, read state, stars, snooze, receipts,
// folders and labels.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { apiSignIn, mailboxApi, type MailboxSession } from '../harness/mail-page';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { rowIds, rows, stem } from '../workspace/message-rows';
import { refuse, reloadInbox, type AnswerRows, type ChangeSweepArea, type LostAnswerRows } from './change-row';

async function folderStems(page: Page, folder: string): Promise<Set<string>> {
  const data = await mailboxApi<{ messages: { filename: string }[] }>(page, `/messages?folder=${folder}&page=1&perPage=200`);
  return new Set(data.messages.map((message) => stem(message.filename)));
}

interface ApiRecord {
  filename: string;
  isRead: boolean;
  isStarred: boolean;
  labelSlugs: string[];
}

async function folderRecords(page: Page, folder: string): Promise<Map<string, ApiRecord>> {
  const data = await mailboxApi<{ messages: ApiRecord[] }>(page, `/messages?folder=${folder}&page=1&perPage=200`);
  return new Map(data.messages.map((message) => [stem(message.filename), message]));
}

const sidebar = (page: Page) => page.locator('[data-testid="mail-folder-sidebar"]');

/** A sidebar row's own button (rename, delete, colour), shown while the row is hovered. */
async function sidebarRowAction(page: Page, row: string, action: string): Promise<void> {
  await reloadInbox(page);
  const entry = sidebar(page).locator(row).first();
  await entry.hover();
  await entry.locator(`[data-action="${action}"]`).click();
}

/** Renames a folder or label through its sidebar row's inline field. */
async function renameInSidebar(page: Page, row: string, action: string, name: string): Promise<void> {
  await sidebarRowAction(page, row, action);
  await sidebar(page).locator('.sidebar-name-input').fill(name);
  await sidebar(page).locator('.sidebar-name-input').press('Enter');
}

async function confirmDanger(page: Page): Promise<void> {
  await page.locator('.confirmation-confirm').click();
}

/** The first inbox row's hover button with this label; answers the row's id. */
async function firstRowButton(page: Page, label: string): Promise<string> {
  await reloadInbox(page);
  const [first] = await rowIds(page);
  const row = page.locator(`.message-row[data-row-id="${first}"]`);
  await row.hover();
  await row.locator(`button[aria-label="${label}"]`).click();
  return first;
}

async function labelNames(page: Page): Promise<Map<string, { displayName: string }>> {
  const data = await mailboxApi<{ labels: { slug: string; displayName: string }[] }>(page, '/labels');
  return new Map(data.labels.map((label) => [label.slug, label]));
}

async function serviceFolders(page: Page): Promise<string[]> {
  const data = await mailboxApi<{ folders: { name: string }[] }>(page, '/folders');
  return data.folders.map((folder) => folder.name);
}

/**
 * The service and the sidebar, now and after a reload, hold the folder `present` and not `absent`
 * (slugs in the sidebar). A refused change must leave the sidebar as it stands; a change made
 * may still be on its way to it (`settling`), so that is waited for.
 */
async function foldersAsBefore(page: Page, present: [name: string, slug: string], absent: [name: string, slug: string], settling = false): Promise<void> {
  const names = await serviceFolders(page);
  expect(names).toContain(present[0]);
  expect(names).not.toContain(absent[0]);
  const counts = async () => [await sidebar(page).locator(`[data-folder="${present[1]}"]`).count(), await sidebar(page).locator(`[data-folder="${absent[1]}"]`).count()];
  for (const round of [0, 1]) {
    if (round) await reloadInbox(page);
    if (settling && !round) await expect.poll(counts).toEqual([1, 0]);
    else expect(await counts()).toEqual([1, 0]);
  }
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

/** A row's read state and star as drawn, and its message as the service holds it. */
async function rowState(page: Page, id: string): Promise<{ unread: string | null; star: string | null; service?: ApiRecord }> {
  const row = page.locator(`.message-row[data-row-id="${id}"]`);
  return {
    unread: await row.getAttribute('data-unread'),
    star: await row.locator('.multi-star-button').getAttribute('aria-pressed'),
    service: (await folderRecords(page, 'INBOX')).get(stem(id)),
  };
}

/** The row reads as it did before the refused change: at once, in the service, and after a reload. */
async function rowAsBefore(page: Page, before: unknown): Promise<void> {
  const { id, state } = before as { id: string; state: Awaited<ReturnType<typeof rowState>> };
  expect(await rowState(page, id)).toEqual(state);
  await reloadInbox(page);
  expect(await rowState(page, id)).toEqual(state);
}

/** Does something to the first inbox row, having noted how it stood. */
const onFirstRow = (act: (page: Page, id: string) => Promise<void>) => async (page: Page) => {
  await reloadInbox(page);
  const [id] = await rowIds(page);
  const state = await rowState(page, id);
  await act(page, id);
  return { id, state };
};

const RECEIPT_SUBJECT = 'Please confirm you read this';
const RECEIPT_FROM = DEMO_ACCOUNTS[1];

/** Another account mails the page's account (the first demo account); it arrives at once. */
async function mailFromAnotherAccount(subject: string, text: string, extra: Record<string, unknown> = {}): Promise<MailboxSession> {
  const sender = await apiSignIn(RECEIPT_FROM);
  await mailboxApi(sender, '/settings', { method: 'PUT', body: { settings: { undoSendSeconds: 0 } } });
  await mailboxApi(sender, '/send', { method: 'POST', body: { to: DEMO_ACCOUNTS[0].email, subject, text, ...extra } });
  return sender;
}

const askForReceipt = () => mailFromAnotherAccount(RECEIPT_SUBJECT, 'Let me know when you have read it.', { requestReadReceipt: true });

/** Opens the receipt request in the reader, with its banner shown. */
async function openReceiptRequest(page: Page): Promise<void> {
  await reloadInbox(page);
  await rows(page).filter({ hasText: RECEIPT_SUBJECT }).first().click();
  await page.locator('[data-receipt-banner]').waitFor();
}

/** Whether the label picker ticks the label for a row (the picker is closed again). */
async function pickerTicks(page: Page, id: string, slug: string): Promise<boolean> {
  const row = page.locator(`.message-row[data-row-id="${id}"]`);
  await row.hover();
  await row.locator('button[aria-label="Label"]').click();
  const ticked = await page.isChecked(`#label-pick-${slug}`);
  await page.click('.label-picker-cancel');
  return ticked;
}

/** The first inbox row keeps (or still lacks) the label in the service and in the picker, after a reload too. */
const labelAsBefore = (slug: string, had: boolean) => async (page: Page, _origin: string, before: unknown) => {
  const { id } = before as { id: string };
  expect((await folderRecords(page, 'INBOX')).get(stem(id))?.labelSlugs.includes(slug)).toBe(had);
  await reloadInbox(page);
  const shown = (await rowIds(page)).find((entry) => stem(entry) === stem(id)) ?? id;
  expect(await pickerTicks(page, shown, slug)).toBe(had);
};

/** Ticks or unticks a label on the first inbox row in the picker and applies. */
const pickLabel = (slug: string, tick: boolean) => async (page: Page) => {
  // Unticking needs the label there first: put it on the newest inbox message at the service,
  // outside the refused request, before the page loads it (the first row shows that message).
  if (!tick) {
    const [newest] = (await mailboxApi<{ messages: ApiRecord[] }>(page, '/messages?folder=INBOX&page=1&perPage=1')).messages;
    if (!newest.labelSlugs.includes(slug)) await mailboxApi(page, `/messages/${encodeURIComponent(newest.filename)}/labels`, { method: 'POST', body: { slug } });
  }
  await reloadInbox(page);
  const [id] = await rowIds(page);
  expect((await folderRecords(page, 'INBOX')).get(stem(id))?.labelSlugs.includes(slug)).toBe(!tick);
  const row = page.locator(`.message-row[data-row-id="${id}"]`);
  await row.hover();
  await row.locator('button[aria-label="Label"]').click();
  if (tick) await page.check(`#label-pick-${slug}`);
  else await page.uncheck(`#label-pick-${slug}`);
  await page.click('.label-picker-apply');
  return { id };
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
    setReadStatus: {
      trigger: onFirstRow(async (page, id) => {
        const row = page.locator(`.message-row[data-row-id="${id}"]`);
        await row.hover();
        // The row's second hover button flips its read state, whichever way it stands.
        await row.locator('.message-row-hover button').nth(1).click();
      }),
      fault: refuse('PUT', '/read'),
      success: ['Marked as read', 'Marked as unread'],
      unchanged: (page, _origin, before) => rowAsBefore(page, before),
    },
    setStarred: {
      trigger: onFirstRow(async (page, id) => {
        await page.locator(`.message-row[data-row-id="${id}"] .multi-star-button`).click();
      }),
      fault: refuse('PUT', '/star'),
      success: [],
      unchanged: (page, _origin, before) => rowAsBefore(page, before),
    },
    snoozeMessage: {
      trigger: async (page) => {
        const id = await firstRowButton(page, 'Snooze');
        await page.click('.snooze-preset[data-preset="tomorrow"]');
        return id;
      },
      fault: refuse('POST', '/snooze'),
      success: ['Snoozed'],
      unchanged: async (page, _origin, id) => {
        expect((await rowIds(page)).map(stem)).toContain(stem(String(id)));
        await stillInInbox(page, id);
      },
    },
    sendMdn: {
      trigger: async (page) => {
        const sender = await askForReceipt();
        await openReceiptRequest(page);
        await page.click('[data-send-receipt]');
        return sender;
      },
      fault: refuse('POST', '/mdn/send'),
      success: ['Read receipt sent'],
      unchanged: async (page, _origin, sender) => {
        // No receipt reached the sender, and the message still offers to send one, after a reload too.
        const inbox = await mailboxApi<{ messages: { subject: string }[] }>(sender as MailboxSession, '/messages?folder=INBOX&page=1&perPage=200');
        expect(inbox.messages.map((message) => message.subject)).not.toContain(`Read: ${RECEIPT_SUBJECT}`);
        expect(await page.locator('[data-receipt-banner]').count()).toBe(1);
        await openReceiptRequest(page);
      },
    },
    createFolderOnServer: {
      trigger: async (page) => {
        await reloadInbox(page);
        await sidebar(page).locator('[data-action="create-folder"]').click();
        await page.fill('input[placeholder="New folder name"]', 'Refused Folder');
        await page.press('input[placeholder="New folder name"]', 'Enter');
      },
      fault: refuse('POST', '/folders'),
      success: ['Folder created'],
      unchanged: (page) => foldersAsBefore(page, ['Projects', 'projects'], ['Refused Folder', 'refused-folder']),
    },
    renameFolderOnServer: {
      trigger: (page) => renameInSidebar(page, '[data-folder="projects"]', 'rename-folder', 'Renamed Projects'),
      fault: refuse('PUT', '/folders/'),
      success: ['Folder renamed'],
      unchanged: (page) => foldersAsBefore(page, ['Projects', 'projects'], ['Renamed Projects', 'renamed-projects']),
    },
    deleteFolderOnServer: {
      trigger: async (page) => {
        await sidebarRowAction(page, '[data-folder="projects"]', 'delete-folder');
        await confirmDanger(page);
      },
      fault: refuse('DELETE', '/folders/'),
      success: ['Folder deleted'],
      unchanged: (page) => foldersAsBefore(page, ['Projects', 'projects'], ['Renamed Projects', 'renamed-projects']),
    },
    updateLabel: {
      trigger: (page) => renameInSidebar(page, '[data-label="work"]', 'rename-label', 'Refused rename'),
      fault: refuse('PUT', '/labels/'),
      success: ['Label renamed'],
      unchanged: async (page) => {
        expect((await labelNames(page)).get('work')?.displayName).toBe('Work');
        for (const round of [0, 1]) {
          if (round) await reloadInbox(page);
          expect((await sidebar(page).locator('[data-label="work"]').innerText()).trim()).toBe('Work');
        }
      },
    },
    deleteLabel: {
      trigger: async (page) => {
        await sidebarRowAction(page, '[data-label="travel"]', 'delete-label');
        await confirmDanger(page);
      },
      fault: refuse('DELETE', '/labels/'),
      success: ['Label deleted'],
      unchanged: async (page) => {
        expect((await labelNames(page)).has('travel')).toBe(true);
        for (const round of [0, 1]) {
          if (round) await reloadInbox(page);
          expect(await sidebar(page).locator('[data-label="travel"]').count()).toBe(1);
        }
      },
    },
    applyLabel: { trigger: pickLabel('finance', true), fault: refuse('POST', '/labels'), success: ['Label applied'], unchanged: labelAsBefore('finance', false) },
    removeLabel: { trigger: pickLabel('personal', false), fault: refuse('DELETE', '/labels/'), success: ['Label removed'], unchanged: labelAsBefore('personal', true) },
  },
  notYetSwept: [],
};

// The same rows with the service's answer late or lost: where the pending state shows, the second
// press, and the change as made.

const busyRow = (page: Page) => page.locator('.message-row[aria-busy="true"]');
const busyReader = (page: Page) => page.locator('[data-email-view] [aria-busy="true"]');
const busySidebar = (page: Page) => sidebar(page).locator('[aria-busy="true"]');

/** The row of this message, whatever flags its name carries now. */
async function rowOf(page: Page, id: string): Promise<string | undefined> {
  return (await rowIds(page)).find((entry) => stem(entry) === stem(id));
}

/** Presses the reader's button again, when the reader is still there to press. */
const readerAgain = (action: string) => async (page: Page) => {
  const button = page.locator(`[data-email-view] [data-action="${action}"]`);
  if (await button.count()) await button.click({ force: true });
};

/** The first row's hover button pressed again, while it is still drawn. */
const rowAgain = (pick: (row: ReturnType<Page['locator']>) => ReturnType<Page['locator']>) => async (page: Page, id?: string) => {
  const shown = id ? await rowOf(page, id) : undefined;
  const row = shown ? page.locator(`.message-row[data-row-id="${shown}"]`) : page.locator('.message-row').first();
  await row.hover();
  const button = pick(row);
  if (await button.count()) await button.click({ force: true });
};

/** The message left the inbox: at the service, in the list now and after a reload. */
async function leftInbox(page: Page, id: unknown): Promise<void> {
  expect((await folderStems(page, 'INBOX')).has(stem(String(id)))).toBe(false);
  await expect.poll(async () => (await rowIds(page)).map(stem)).not.toContain(stem(String(id)));
  await reloadInbox(page);
  expect((await rowIds(page)).map(stem)).not.toContain(stem(String(id)));
}

/** The row's read state or star flipped: in the list now, at the service and after a reload. */
const rowFlipped = (field: 'unread' | 'star') => async (page: Page, _origin: string, before: unknown) => {
  const { id, state } = before as { id: string; state: Awaited<ReturnType<typeof rowState>> };
  const flipped = (value: string | null) => (value === 'true' ? 'false' : 'true');
  for (const round of [0, 1]) {
    if (round) await reloadInbox(page);
    await expect.poll(async () => {
      const shown = await rowOf(page, id);
      return shown ? (await rowState(page, shown))[field] : null;
    }).toBe(flipped(state[field]));
  }
  const record = (await folderRecords(page, 'INBOX')).get(stem(id));
  expect(field === 'unread' ? String(!record?.isRead) : String(record?.isStarred)).toBe(flipped(state[field]));
};

/** The sidebar entry's delete pressed again, confirmation and all, while the entry still offers it. */
async function deleteAgain(page: Page, row: string, action: string): Promise<void> {
  const entry = sidebar(page).locator(row).first();
  if (!(await entry.count())) return;
  await entry.hover();
  const button = entry.locator(`[data-action="${action}"]`);
  if (await button.count()) await button.click({ force: true });
  const confirm = page.locator('.confirmation-confirm');
  if (await confirm.count()) await confirm.click();
}

/** Enter pressed again in the sidebar's name field, while it is still open. */
async function renameAgain(page: Page): Promise<void> {
  const input = sidebar(page).locator('.sidebar-name-input');
  if (await input.count()) await input.press('Enter');
}

/** The sidebar entry is gone, now and after a reload. */
async function goneFromSidebar(page: Page, row: string): Promise<void> {
  for (const round of [0, 1]) {
    if (round) await reloadInbox(page);
    await expect.poll(() => sidebar(page).locator(row).count()).toBe(0);
  }
}

async function receiptReachedSender(sender: unknown): Promise<void> {
  const inbox = await mailboxApi<{ messages: { subject: string }[] }>(sender as MailboxSession, '/messages?folder=INBOX&page=1&perPage=200');
  expect(inbox.messages.map((message) => message.subject)).toContain(`Read: ${RECEIPT_SUBJECT}`);
}

/** The receipt request opened in the reader of a page loaded anew offers no receipt, once the reader has asked all it asks. */
async function noReceiptOfferedAnew(page: Page): Promise<void> {
  await reloadInbox(page);
  await rows(page).filter({ hasText: RECEIPT_SUBJECT }).first().click();
  await page.locator('[data-email-view]').waitFor();
  await page.waitForLoadState('networkidle');
  expect(await page.locator('[data-send-receipt]').count()).toBe(0);
}

/** The label sits (or no longer sits) on the first inbox row, at the service and in the picker after a reload. */
const labelNow = (slug: string, has: boolean) => labelAsBefore(slug, has);

export const MAIL_ANSWERS: AnswerRows = {
  moveMessage: { again: readerAgain('archive'), pending: busyReader, done: (page, _origin, id) => leftInbox(page, id) },
  deleteMessage: { again: readerAgain('delete'), pending: busyReader, done: (page, _origin, id) => leftInbox(page, id) },
  setReadStatus: {
    again: rowAgain((row) => row.locator('.message-row-hover button').nth(1)),
    pending: busyRow,
    done: rowFlipped('unread'),
  },
  setStarred: { again: rowAgain((row) => row.locator('.multi-star-button')), pending: busyRow, done: rowFlipped('star') },
  snoozeMessage: {
    again: async (page) => {
      await rowAgain((row) => row.locator('button[aria-label="Snooze"]'))(page);
      const preset = page.locator('.snooze-preset[data-preset="tomorrow"]');
      if (await preset.count()) await preset.click({ force: true });
    },
    pending: busyRow,
    done: (page, _origin, id) => leftInbox(page, id),
  },
  sendMdn: {
    again: async (page) => {
      const button = page.locator('[data-send-receipt]');
      if (await button.count()) await button.click({ force: true });
    },
    pending: (page) => page.locator('[data-receipt-banner][aria-busy="true"], [data-receipt-banner] [aria-busy="true"]'),
    done: async (page, _origin, sender) => {
      await receiptReachedSender(sender);
      // The receipt went: the reader offers no second one, after a reload either.
      await expect.poll(() => page.locator('[data-send-receipt]').count()).toBe(0);
      await noReceiptOfferedAnew(page);
    },
  },
  renameFolderOnServer: {
    again: renameAgain,
    pending: busySidebar,
    done: (page) => foldersAsBefore(page, ['Renamed Projects', 'renamed-projects'], ['Projects', 'projects'], true),
  },
  deleteFolderOnServer: {
    again: (page) => deleteAgain(page, '[data-folder="projects"]', 'delete-folder'),
    pending: busySidebar,
    done: async (page) => {
      expect(await serviceFolders(page)).not.toContain('Projects');
      await goneFromSidebar(page, '[data-folder="projects"]');
    },
  },
  updateLabel: {
    again: renameAgain,
    pending: busySidebar,
    done: async (page) => {
      expect((await labelNames(page)).get('work')?.displayName).toBe('Refused rename');
      for (const round of [0, 1]) {
        if (round) await reloadInbox(page);
        await expect.poll(async () => (await sidebar(page).locator('[data-label="work"]').innerText()).trim()).toBe('Refused rename');
      }
    },
  },
  deleteLabel: {
    again: (page) => deleteAgain(page, '[data-label="travel"]', 'delete-label'),
    pending: busySidebar,
    done: async (page) => {
      expect((await labelNames(page)).has('travel')).toBe(false);
      await goneFromSidebar(page, '[data-label="travel"]');
    },
  },
  applyLabel: { again: async () => {}, pending: busyRow, done: labelNow('finance', true) },
  removeLabel: { again: async () => {}, pending: busyRow, done: labelNow('personal', false) },
};

/**
 * The same checks after a lost answer, on the screen as the loss left it: the client shows the
 * service's state then, and each check reloads the inbox itself. The reader keeps offering a
 * receipt whose answer was lost (it is not sent twice blindly), so that check judges only the
 * reader opened anew.
 */
export const MAIL_LOST_ANSWERS: LostAnswerRows = {
  ...MAIL_ANSWERS,
  sendMdn: {
    done: async (page, _origin, sender) => {
      await receiptReachedSender(sender);
      await noReceiptOfferedAnew(page);
    },
  },
};

/** Creates are looked up by the key the client gives them: their lost answers have their own suite. */
export const MAIL_CREATES = ['createLabel', 'createFolderOnServer'] as const;
