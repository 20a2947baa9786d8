// Changes the mail page asks for while the development mail service refuses them (500 with a
// reason). The table is keyed by the request layer's endpoint names, so an endpoint that
// changes something and has no row fails the sweep. For each row, whatever the user did: no
// success is claimed, the service's reason is shown, and after a reload the screen matches the
// service's own state.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { MAIL_ENDPOINTS, type MailEndpointName } from '../../web/api/mail-endpoints';
import type { FaultSpec, MailServiceControl } from '../harness/mail-service';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { openSection } from '../settings/settings-page';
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

/** The inbox anew, once the service's list has replaced the offline copy's rows. */
async function reloadInbox(page: Page): Promise<void> {
  await page.goto(new URL('/webmail', page.url()).toString());
  await rows(page).first().waitFor();
  await page.waitForLoadState('networkidle');
}

async function closeToasts(page: Page): Promise<void> {
  for (const close of await page.locator('.toast-card .toast-close').all()) await close.click().catch(() => {});
  await expect.poll(() => page.locator('.toast-card').count()).toBe(0);
}

const refuse = (method: string, path: string, times = 50): FaultSpec => ({ kind: 'refuse', status: 500, message: REASON, method, path, times });

interface ChangeRow {
  /** What the user does; answers what to check against the service afterwards. */
  trigger(page: Page, origin: string): Promise<unknown>;
  /** The fault that refuses this endpoint's request. */
  fault: FaultSpec;
  /** Texts of this action's success that must not show. */
  success: string[];
  /** After a reload, the screen and the service agree that nothing changed. */
  unchanged(page: Page, origin: string, before: unknown, service: MailServiceControl): Promise<void>;
}

/** The first inbox row opened in the reader; answers its id. */
async function openFirst(page: Page): Promise<string> {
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

const CHANGE_ROWS: Partial<Record<MailEndpointName, ChangeRow>> = {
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
  updateUserSettings: {
    trigger: async (page, origin) => {
      await openSection(page, origin, 'lookfeel');
      const before = (await mailboxApi<{ settings: { density?: string } }>(page, '/settings')).settings.density;
      const choice = before === 'compact' ? 'look-density-comfortable' : 'look-density-compact';
      await page.click(`label[for="${choice}"]`);
      await page.click('[data-testid="settings-save"]');
      return { before, choice: `#${choice}` };
    },
    fault: refuse('PUT', '/settings'),
    success: ['Settings saved'],
    unchanged: async (page, origin, state) => {
      const { before, choice } = state as { before?: string; choice: string };
      // The refused choice is taken back at once, not shown as saved.
      expect(await page.isChecked(choice)).toBe(false);
      expect((await mailboxApi<{ settings: { density?: string } }>(page, '/settings')).settings.density).toBe(before);
      await openSection(page, origin, 'lookfeel');
      expect(await page.isChecked(choice)).toBe(false);
    },
  },
};

/**
 * Changing endpoints this sweep does not drive yet; each is listed so that an endpoint added
 * later without a row fails below. Sign-in and search change nothing.
 */
const NOT_CHANGES = new Set<MailEndpointName>(['loginMailbox', 'searchMessages']);
const NOT_YET_SWEPT = new Set<MailEndpointName>([
  'updateMailbox', 'setReadStatus', 'setStarred', 'snoozeMessage', 'sendMdn', 'createFolderOnServer', 'renameFolderOnServer',
  'deleteFolderOnServer', 'updateLabel', 'deleteLabel', 'applyLabel', 'removeLabel', 'sendEmail', 'saveDraft', 'sendScheduled',
  'sendConfidential', 'cancelSubmission', 'uploadAttachment', 'createContact', 'updateContact', 'deleteContact',
  'createCalendarEvent', 'updateCalendarEvent', 'deleteCalendarEvent', 'sendCalendarRsvp', 'createFilter', 'deleteFilter',
  'importFilters', 'createBlock', 'deleteBlock', 'requestForwardingVerification', 'verifyForwardingCode', 'disableForwarding',
  'updateVacation', 'createRemoteAccount', 'updateRemoteAccount', 'deleteRemoteAccount', 'pollRemoteAccountNow',
  'updateSieveScript', 'createMaskedAlias', 'updateMaskedAlias', 'deleteMaskedAlias', 'addDelegate', 'revokeDelegate',
  'aiDraftReply', 'aiTranslate', 'aiDetectLanguage', 'aiSummarize', 'aiAdjustTone', 'registerPushDevice', 'unregisterPushDevice',
]);

describe('changes the service refuses, on the mail page', () => {
  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });

  it('has a row for every endpoint that changes something', () => {
    const changing = (Object.keys(MAIL_ENDPOINTS) as MailEndpointName[]).filter((name) => MAIL_ENDPOINTS[name].verb !== 'GET' && !NOT_CHANGES.has(name));
    expect(changing.filter((name) => !CHANGE_ROWS[name] && !NOT_YET_SWEPT.has(name))).toEqual([]);
    expect(changing.filter((name) => CHANGE_ROWS[name] && NOT_YET_SWEPT.has(name))).toEqual([]);
  });

  it.each(Object.entries(CHANGE_ROWS) as [MailEndpointName, ChangeRow][])('%s refused: no success, the reason, the service\'s state after a reload', async (name, row) => {
    await mail.service.clearFaults();
    await reloadInbox(mail.page);
    await closeToasts(mail.page);
    // Each fault meets only the change's own method and path, never the loads around it.
    await mail.service.injectFault(row.fault);
    const state = await row.trigger(mail.page, mail.origin);
    await toast(mail.page, REASON).first().waitFor({ timeout: 15_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    for (const text of row.success) expect(await toast(mail.page, text).count()).toBe(0);
    await mail.page.screenshot({ path: `${ARTIFACTS}refused-${name}.png` });
    await mail.service.clearFaults();
    await closeToasts(mail.page);
    await row.unchanged(mail.page, mail.origin, state, mail.service);
  }, 90_000);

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
});
