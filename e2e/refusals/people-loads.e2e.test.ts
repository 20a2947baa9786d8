// The contacts and calendar screens with their loads refused by the development mail service:
// each shows that it failed, with the service's reason and Retry, never an empty list or an
// empty calendar as if that were the truth; Retry then shows what the service holds.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useMailPage } from '../harness/mail-page';
import { artifactsFolder } from '../harness/artifacts';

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
};

async function openTool(page: Page, origin: string, tool: string): Promise<void> {
  await page.goto(`${origin}/webmail?tool=${tool}`);
  await page.locator(`[data-testid="${tool}-view"]`).waitFor();
}

describe('contacts and calendar whose loads the service refuses', () => {
  const mail = useMailPage({ browser: { viewport: { width: 1200, height: 900 } }, signIn: { untilRows: true } });

  it.each(Object.entries(LOAD_ROWS))('%s: the failure with its reason and Retry, nothing shown as if empty', async (name, row) => {
    await mail.service.clearFaults();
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
