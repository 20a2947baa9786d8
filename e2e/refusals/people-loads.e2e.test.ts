// The contacts and calendar screens with their loads refused by the development mail service:
// each shows that it failed, with the service's reason and Retry, never an empty list or an
// empty calendar as if that were the truth; Retry then shows what the service holds.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';
import { SMALL_MAILBOX } from './small-mailbox';

const ARTIFACTS = artifactsFolder('refusals');
const REASON = 'Address book store is offline';

interface LoadRow {
  tool: 'contacts' | 'calendar';
  /** The refused request. */
  method: string;
  path: string;
  /** Where the failure shows. */
  failed: string;
  /** What must not be on screen while the record is not loaded. */
  absent: string[];
  /** The Retry control. */
  retry: string;
  /** What shows once Retry has loaded it. */
  loaded: string;
}

const LOAD_ROWS: Record<string, LoadRow> = {
  contacts: {
    tool: 'contacts', method: 'GET', path: '/contacts', failed: '[data-testid="contacts-view"] [data-testid="load-failed"]',
    absent: ['.contacts-empty'], retry: '[data-testid="contacts-view"] [data-testid="load-retry"]', loaded: '.contact-row',
  },
  calendars: {
    tool: 'calendar', method: 'GET', path: '/calendars', failed: '.calendar-error',
    absent: ['.calendar-disabled', '.calendar-create'], retry: '.calendar-retry', loaded: '.calendar-create',
  },
  'calendar events': {
    tool: 'calendar', method: 'GET', path: '/events', failed: '.calendar-error',
    absent: [], retry: '.calendar-retry', loaded: '.calendar-cell .calendar-chip',
  },
};

async function openTool(page: Page, origin: string, tool: string): Promise<void> {
  await page.goto(`${origin}/webmail?tool=${tool}`);
  await page.locator(`[data-testid="${tool}-view"]`).waitFor();
}

describe('contacts and calendar whose loads the service refuses', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 900 } }, signIn: { firstLoad: false } });

  it.each(Object.entries(LOAD_ROWS))('%s: the failure with its reason and Retry, nothing shown as if empty', async (name, row) => {
    await mail.service.clearFaults();
    if (row.path === '/events') {
      // An event of this month, so a loaded calendar has something to show.
      const { calendars } = await mailboxApi<{ calendars: { id: string }[] }>(mail.page, '/calendars');
      await mailboxApi(mail.page, `/calendars/${calendars[0].id}/events`, {
        method: 'POST', body: { title: 'Loaded review', start: await todayAt(mail.page, '10:00'), durationMinutes: 60, isAllDay: false, timeZone: 'UTC' },
      });
    }
    await mail.service.injectFault({ kind: 'refuse', status: 500, message: REASON, method: row.method, path: row.path, times: 20 });
    await openTool(mail.page, mail.origin, row.tool);
    const failed = mail.page.locator(row.failed);
    await failed.first().waitFor({ timeout: 15_000 });
    expect(await failed.first().innerText()).toContain(REASON);
    for (const selector of row.absent) expect(await mail.page.locator(selector).count()).toBe(0);
    await mail.page.screenshot({ path: `${ARTIFACTS}refused-load-${name.replace(/ /g, '-')}.png` });

    await mail.service.clearFaults();
    await mail.page.click(row.retry);
    await mail.page.locator(row.loaded).first().waitFor({ timeout: 15_000 });
    expect(await failed.count()).toBe(0);
  }, 60_000);
});

/** Today in the browser at this time, as the calendar's local form. */
const todayAt = (page: Page, time: string) => page.evaluate((at) => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}T${at}:00`;
}, time);
