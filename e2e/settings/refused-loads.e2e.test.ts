// Settings parts that load a record of their own, with that load refused by the development
// mail service: each shows that it failed, with the service's reason and Retry, and offers no
// form that could be saved over the stored record; Retry then shows the record.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useMailPage } from '../harness/mail-page';
import { SMALL_MAILBOX } from '../refusals/small-mailbox';
import { artifactsFolder } from '../harness/artifacts';
import { reopenSection } from './settings-page';

const ARTIFACTS = artifactsFolder('settings');
const REASON = 'Mailbox store is offline';

interface LoadRow {
  section: string;
  /** The record's own request. */
  path: string;
  /** Where this part's failure shows. */
  part: string;
  /** What must not be on screen while the record is not loaded. */
  absent: string[];
  /** What shows once Retry has loaded it. */
  loaded: string;
}

const LOAD_ROWS: Record<string, LoadRow> = {
  forwarding: { section: 'forwarding', path: '/forwarding', part: '[data-testid="forwarding"]', absent: ['[data-testid="forwarding-idle"]'], loaded: '[data-testid="forwarding"]:not([data-forwarding-state="failed"]):not([data-forwarding-state="loading"])' },
  'away reply': { section: 'forwarding', path: '/vacation', part: '[data-testid="auto-reply"]', absent: ['[data-testid="vacation-form"]', '[data-testid="vacation-save"]'], loaded: '[data-testid="vacation-form"]' },
  'remote accounts': { section: 'forwarding', path: '/remote-accounts', part: '[data-testid="remote-accounts"]', absent: ['[data-testid="remote-empty"]'], loaded: '[data-testid="remote-accounts"] :is(ul, [data-testid="remote-empty"])' },
  rules: { section: 'rules', path: '/filters', part: '[data-section-view="rules"]', absent: ['[data-testid="no-rules"]'], loaded: '[data-section-view="rules"] :is([data-testid="rule-cards"], [data-testid="no-rules"])' },
  labels: { section: 'labels', path: '/labels', part: '[data-section-view="labels"]', absent: ['[data-testid="labels-empty"]'], loaded: '[data-testid="label-rows"]' },
  delegates: { section: 'data', path: '/delegates', part: '[data-part="delegates"]', absent: ['[data-part="no-delegates"]'], loaded: '[data-part="delegates"] :is(ul, [data-part="no-delegates"])' },
  'Sieve script': { section: 'advanced', path: '/sieve', part: '[data-group="sieve"]', absent: ['[data-testid="sieve-editor"]', '[data-testid="sieve-save"]'], loaded: '[data-testid="sieve-editor"]' },
  'masked aliases': { section: 'advanced', path: '/masked-aliases', part: '[data-testid="masked-aliases"]', absent: ['[data-testid="alias-empty"]', '[data-testid="alias-new"]'], loaded: '[data-testid="masked-aliases"] :is(ul, [data-testid="alias-empty"])' },
  filters: { section: 'filters', path: '/filters', part: '[data-section-view="filters"]', absent: ['[data-testid="no-filters"]'], loaded: ':is([data-testid="filter-rows"], [data-testid="no-filters"])' },
  'block list': { section: 'blocklist', path: '/blocklist', part: '[data-section-view="blocklist"]', absent: ['[data-testid="emails-empty"]', '[data-testid="domains-empty"]'], loaded: '[data-testid="block-emails"] :is(ul, [data-testid="emails-empty"])' },
  // The sections that edit the settings record: none may be saved over it unseen.
  ...Object.fromEntries(
    ['profile', 'signatures', 'lookfeel', 'composing', 'inbox', 'keyboard', 'advanced'].map((key): [string, LoadRow] => [
      `the settings record (${key})`,
      { section: key, path: '/settings', part: `[data-shown-section="${key}"]`, absent: [`[data-section-view="${key}"]`, '[data-testid="settings-save"]'], loaded: `[data-section-view="${key}"]` },
    ]),
  ),
};

const failedIn = (page: Page, part: string) => page.locator(`${part} [data-testid="load-failed"]`);

describe('settings records whose load the service refuses', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 900 } }, signIn: { firstLoad: false } });

  it.each(Object.entries(LOAD_ROWS))('%s: the failure with its reason and Retry, no form to save over the record', async (name, row) => {
    await mail.service.clearFaults();
    await mail.service.injectFault({ kind: 'refuse', status: 500, message: REASON, method: 'GET', path: row.path, times: 20 });
    await mail.service.clearRequestLog();
    // The settings record is read once a page, so its rows load the page afresh; a part with a
    // record of its own reads it whenever its section opens, as from the menu.
    if (row.path === '/settings') await mail.page.goto(`${mail.origin}/webmail?tool=settings&settingsSection=${row.section}`);
    else await reopenSection(mail.page, mail.origin, row.section);
    // The first row's load is the suite's first, with nothing cached yet.
    await failedIn(mail.page, row.part).waitFor({ timeout: 30_000 });
    expect(await failedIn(mail.page, row.part).innerText()).toContain(REASON);
    for (const selector of row.absent) expect(await mail.page.locator(selector).count()).toBe(0);
    await mail.page.screenshot({ path: `${ARTIFACTS}refused-load-${name.replace(/ /g, '-')}.png` });
    if (row.path === '/settings') {
      // The page asks for the record once; only Retry asks again, so it cannot vanish under the user.
      await mail.page.waitForLoadState('networkidle');
      const reads = (await mail.service.requestLog()).filter((entry) => entry.method === 'GET' && entry.path.endsWith('/settings'));
      expect(reads).toHaveLength(1);
    }

    await mail.service.clearFaults();
    await mail.page.click(`${row.part} [data-testid="load-retry"]`);
    await mail.page.locator(row.loaded).first().waitFor({ timeout: 15_000 });
    expect(await failedIn(mail.page, row.part).count()).toBe(0);
  }, 60_000);
});
