// The sweep of changes the development mail service refuses (500 with a reason). Each area of
// the client keeps its own table of rows keyed by the request layer's endpoint names; every
// area's suite runs its table through `sweepChangeRows`, and the coverage suite checks that
// every endpoint that changes something has a row in one of them.
//
// For each row, whatever the user did: no success is claimed, the service's reason is shown,
// and after a reload the screen matches the service's own state.
import { expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { MailEndpointName } from '../../web/api/mail-endpoints';
import type { FaultSpec, MailServiceControl } from '../harness/mail-service';
import type { MailPageSuite } from '../harness/mail-page';
import { rows } from '../workspace/message-rows';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('refusals');
export const REASON = 'Mailbox is locked for maintenance';

export const toast = (page: Page, text: string) => page.locator('.toast-card', { hasText: text });
export const successToasts = (page: Page) => page.locator('.toast-card[data-toast-type="success"]');

/** The inbox anew, once the service's list has replaced the offline copy's rows. */
export async function reloadInbox(page: Page): Promise<void> {
  await page.goto(new URL('/webmail', page.url()).toString());
  // The list says when the service's answer is what it shows; the offline copy's rows come first.
  await page.locator('.list-scroller[data-list-source="service"]').waitFor();
  await rows(page).first().waitFor();
}

export async function closeToasts(page: Page): Promise<void> {
  for (const close of await page.locator('.toast-card .toast-close').all()) await close.click().catch(() => {});
  await expect.poll(() => page.locator('.toast-card').count()).toBe(0);
}

/** A fault that refuses one method and path with the sweep's reason; it never meets the loads around it. */
export const refuse = (method: string, path: string, times = 50): FaultSpec => ({ kind: 'refuse', status: 500, message: REASON, method, path, times });

export interface ChangeRow {
  /**
   * What the user does, on the inbox freshly loaded; answers what to check against the service
   * afterwards. In a table swept with `loadsOwnScreen`, it begins by loading its own screen.
   */
  trigger(page: Page, origin: string, service: MailServiceControl): Promise<unknown>;
  /** The fault that refuses this endpoint's request. */
  fault: FaultSpec;
  /** Texts of this action's success that must not show. */
  success: string[];
  /** Where the reason shows when not in a toast (an inline error of a form or dialog). */
  reasonAt?: (page: Page) => ReturnType<Page['locator']>;
  /** After a reload, the screen and the service agree that nothing changed. */
  unchanged(page: Page, origin: string, before: unknown, service: MailServiceControl): Promise<void>;
}

export type ChangeRows = Partial<Record<MailEndpointName, ChangeRow>>;

/** One area's share of the sweep: its driven rows and the changing endpoints it has yet to drive. */
export interface ChangeSweepArea {
  rows: ChangeRows;
  notYetSwept: MailEndpointName[];
}

export interface SweepOptions {
  /** Each trigger of the table loads the screen it starts on, so loading the inbox before it would be wasted. */
  loadsOwnScreen?: boolean;
  /**
   * Each outcome check of the table asks the service, then loads the screen it reads: after a
   * lost answer, reloading the inbox before it would be wasted, and closing the toasts before it
   * (late or lost) too, as they go with the page.
   */
  checksLoadOwnScreen?: boolean;
  /**
   * Each outcome check of the table reads the screen as the lost answer left it (the client shows
   * the service's state after a loss, without the user reloading), then reloads it itself.
   */
  checksScreenAsLeft?: boolean;
  limit?: number;
}

/** Runs every row of an area's table as its own test on the suite's signed-in mail page. */
export function sweepChangeRows(mail: MailPageSuite, table: ChangeRows, options: SweepOptions = {}): void {
  it.each(Object.entries(table) as [MailEndpointName, ChangeRow][])('%s refused: no success, the reason, the service\'s state after a reload', async (name, row) => {
    await mail.service.clearFaults();
    if (!options.loadsOwnScreen) {
      await reloadInbox(mail.page);
      await closeToasts(mail.page);
    }
    await mail.service.injectFault(row.fault);
    const state = await row.trigger(mail.page, mail.origin, mail.service);
    const reason = row.reasonAt ? row.reasonAt(mail.page).filter({ hasText: REASON }) : toast(mail.page, REASON);
    await reason.first().waitFor({ timeout: 15_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    for (const text of row.success) expect(await toast(mail.page, text).count()).toBe(0);
    await mail.page.screenshot({ path: `${ARTIFACTS}refused-${name}.png` });
    await mail.service.clearFaults();
    await closeToasts(mail.page);
    await row.unchanged(mail.page, mail.origin, state, mail.service);
  }, options.limit ?? 90_000);
}

// Answers that come late or not at all. The same rows, with the request carried out by the
// service: while its answer is held the screen claims nothing and a second press sends nothing
// more; when the connection drops after the work was done the screen says it cannot tell, never
// that it failed, and then shows what the service holds.

export interface PressAgainOptions {
  /** The control is pressed only if it is there now: one that goes away while its change waits is not waited for. */
  ifShown?: boolean;
  /**
   * `false` for a control whose first press asked no question: a second press runs the same
   * handler and asks none either, so there is no question to wait for.
   */
  asks?: boolean;
}

/** Presses a control again while its first change waits; a delete that still asks gets its question confirmed. */
export async function pressAgain(page: Page, control: ReturnType<Page['locator']>, options: PressAgainOptions = {}): Promise<void> {
  if (options.ifShown && !(await control.count())) return;
  await control.first().click({ force: true, timeout: 5_000 }).catch(() => {});
  if (options.asks === false) return;
  const question = page.locator('.confirmation-panel .confirmation-confirm');
  if (await question.waitFor({ timeout: 1_500 }).then(() => true, () => false)) await question.click();
}

/** What matches `selector` and is marked busy. */
export const busy = (page: Page, selector: string) => page.locator(`${selector}[aria-busy="true"]`);

/** What a row needs beyond its refusal for the late and lost answers. */
export interface AnswerChecks {
  /** Presses the control (or the key) a second time while the first answer is on its way. */
  again(page: Page): Promise<void>;
  /** The pending state where the user acted, while the answer is on its way. */
  pending(page: Page): ReturnType<Page['locator']>;
  /** The change shows as made, on the screen and at the service, after a reload too. */
  done(page: Page, origin: string, before: unknown, service: MailServiceControl): Promise<void>;
}

export type AnswerRows = Partial<Record<MailEndpointName, AnswerChecks>>;

/** The words of an answer that never came: the client cannot tell whether the change was made. */
export const NO_ANSWER = 'No answer from the mail service';

const answerFault = (row: ChangeRow, kind: 'hold' | 'lost'): FaultSpec => ({ kind, method: row.fault.method, path: row.fault.path, times: 50 });

/** This row's requests in the service's log, oldest first. */
async function rowRequests(service: MailServiceControl, row: ChangeRow): Promise<{ path: string; status?: number }[]> {
  return (await service.requestLog()).filter((entry) => entry.method === row.fault.method && (!row.fault.path || entry.path.includes(row.fault.path)));
}

/** Rows whose answer is only ever lost in their suite need no pending state: only the outcome. */
export type LostAnswerRows = Partial<Record<MailEndpointName, Pick<AnswerChecks, 'done'>>>;

/** Rows of a change table with their answer checks, by name. */
function answerCases<Checks>(table: ChangeRows, answers: Partial<Record<MailEndpointName, Checks>>): [MailEndpointName, ChangeRow, Checks][] {
  return (Object.entries(answers) as [MailEndpointName, Checks][]).map(([name, checks]) => {
    const row = table[name];
    if (!row) throw new Error(`${name} has answer checks but no row in its change table`);
    return [name, row, checks];
  });
}

/**
 * These rows change the service: each starts from the seeded mailboxes (tokens stay valid), on
 * the inbox loaded anew unless the row's trigger loads its own screen.
 */
async function freshStart(mail: MailPageSuite, options: SweepOptions): Promise<void> {
  await mail.service.reset();
  if (options.loadsOwnScreen) return;
  await reloadInbox(mail.page);
  await closeToasts(mail.page);
}

/** Runs each row with its answer held: nothing claimed and nothing sent twice while it waits, the outcome once it comes. */
export function sweepLateAnswers(mail: MailPageSuite, table: ChangeRows, answers: AnswerRows, options: SweepOptions = {}): void {
  it.each(answerCases(table, answers))('%s answered late: pending, sent once, then done', async (name, row, checks) => {
    await freshStart(mail, options);
    await mail.service.injectFault(answerFault(row, 'hold'));
    const state = await row.trigger(mail.page, mail.origin, mail.service);
    await expect.poll(async () => (await rowRequests(mail.service, row)).some((entry) => entry.status === undefined)).toBe(true);
    await checks.pending(mail.page).first().waitFor({ timeout: 15_000 });
    expect(await successToasts(mail.page).count()).toBe(0);
    for (const text of row.success) expect(await toast(mail.page, text).count()).toBe(0);
    await mail.page.screenshot({ path: `${ARTIFACTS}late-${name}.png` });
    await checks.again(mail.page);
    // Every request of the action goes out in turn, each held: release until none is left waiting.
    await expect.poll(async () => {
      await mail.service.releaseAnswers();
      return (await rowRequests(mail.service, row)).every((entry) => entry.status !== undefined);
    }).toBe(true);
    await mail.page.waitForLoadState('networkidle');
    await expect.poll(() => checks.pending(mail.page).count()).toBe(0);
    const paths = (await rowRequests(mail.service, row)).map((entry) => entry.path);
    expect(paths.filter((path, i) => paths.indexOf(path) !== i)).toEqual([]);
    await mail.service.clearFaults();
    if (!options.checksLoadOwnScreen) await closeToasts(mail.page);
    await checks.done(mail.page, mail.origin, state, mail.service);
  }, options.limit ?? 90_000);
}

/** Runs each row with its answer lost after the service did the work: no success, no failure, then the service's state. */
export function sweepLostAnswers(mail: MailPageSuite, table: ChangeRows, answers: LostAnswerRows, options: SweepOptions = {}): void {
  it.each(answerCases(table, answers))('%s answer lost: neither success nor failure, then the service\'s state', async (name, row, checks) => {
    await freshStart(mail, options);
    await mail.service.injectFault(answerFault(row, 'lost'));
    const state = await row.trigger(mail.page, mail.origin, mail.service);
    await toast(mail.page, NO_ANSWER).first().waitFor({ timeout: 20_000 });
    await mail.page.screenshot({ path: `${ARTIFACTS}lost-${name}.png` });
    expect(await successToasts(mail.page).count()).toBe(0);
    for (const text of row.success) expect(await toast(mail.page, text).count()).toBe(0);
    expect(await mail.page.locator('.toast-card[data-toast-type="error"]').count()).toBe(0);
    await mail.service.clearFaults();
    if (!options.checksLoadOwnScreen) {
      await closeToasts(mail.page);
      if (!options.checksScreenAsLeft) await reloadInbox(mail.page);
    }
    await checks.done(mail.page, mail.origin, state, mail.service);
  }, options.limit ?? 90_000);
}
