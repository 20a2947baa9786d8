// The labels, rules, filters and block list sections through the real mail page in chromium
// against the development mail service: labels made, nested, edited and removed; a rule built
// with the wizard that the service then applies to arriving mail; blocked senders; the simple
// filters and the block list tool; and a picture of each section in both themes.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, mailServiceControl, resetMailService } from '../harness/mail-service';
import { closeMailPage, mailboxApi, openMailPage, signIn, storeTheme, type FixtureServer } from '../harness/mail-page';
import { openSection, sectionShown } from './settings-page';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/settings-labels-rules/', import.meta.url));
const [DEMO] = DEMO_ACCOUNTS;
const SECTIONS = ['labels', 'rules', 'filters', 'blocklist'];

interface ServiceLabel {
  slug: string;
  displayName: string;
  parentSlug: string | null;
  color: { bg: string };
  showInImap: boolean;
}
const serviceLabels = async (page: Page) => (await mailboxApi<{ labels: ServiceLabel[] }>(page, '/labels')).labels;

const texts = (page: Page, selector: string) => page.locator(selector).allTextContents();

describe('labels, rules, filters and blocked senders against the development mail service', () => {
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];
  const control = () => mailServiceControl(e2eMailServiceOrigin());

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await resetMailService();
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1200, height: 860 } }));
    await signIn(page, server.origin);
  });
  afterAll(() => closeMailPage({ browser, server }));

  it('creates a nested label, edits it to the top level, removes one, and lists no refused one', async () => {
    await openSection(page, server.origin, 'labels');
    await expect.poll(() => texts(page, '[data-testid="label-name"]')).toEqual(['Work', 'Personal', 'Finance', 'Travel']);

    await page.click('[data-testid="new-label"]');
    await page.fill('#new-label-name', 'Clients');
    await page.selectOption('#new-label-parent', 'work');
    await page.fill('#new-label-color', '#0b8043');
    await page.screenshot({ path: `${ARTIFACTS}labels-new-form.png` });
    await page.click('[data-testid="new-label-create"]');
    await page.locator('[data-label-row="clients"]').waitFor();
    expect(await page.locator('[data-label-row="clients"] [data-testid="label-nesting"]').textContent()).toBe('nested under Work');
    await expect.poll(async () => (await serviceLabels(page)).find((label) => label.slug === 'clients')).toMatchObject({
      displayName: 'Clients',
      parentSlug: 'work',
      color: { bg: '#0b8043' },
      showInImap: true,
    });

    await page.click('[data-label-row="clients"] [data-testid="label-edit"]');
    // Neither the label itself nor anything below it is offered as its parent.
    expect(await texts(page, '#edit-label-parent option')).toEqual(['Top level', 'Work', 'Personal', 'Finance', 'Travel']);
    await page.fill('#edit-label-name', 'Customers');
    await page.selectOption('#edit-label-parent', '');
    await page.uncheck('#edit-label-imap');
    await page.click('[data-testid="edit-label-save"]');
    await expect.poll(() => page.locator('[data-label-row="clients"] [data-testid="label-nesting"]').textContent()).toBe('top level');
    expect(await page.locator('[data-label-row="clients"] [data-testid="label-imap"]').count()).toBe(0);
    await expect.poll(async () => (await serviceLabels(page)).find((label) => label.slug === 'clients')).toMatchObject({
      displayName: 'Customers',
      parentSlug: null,
      showInImap: false,
    });

    await page.click('[data-label-row="travel"] [data-testid="label-remove"]');
    await expect.poll(() => page.locator('[data-label-row="travel"]').count()).toBe(0);
    await expect.poll(async () => (await serviceLabels(page)).map((label) => label.slug)).not.toContain('travel');

    // A refused create lists nothing the service lacks and says why; the form keeps the name.
    await control().injectFault({ kind: 'html-500', method: 'POST', path: '/labels' });
    await page.click('[data-testid="new-label"]');
    await page.fill('#new-label-name', 'Client Work');
    await page.press('#new-label-name', 'Enter');
    await page.locator('.toast-card', { hasText: "Couldn't create the label" }).waitFor();
    expect(await page.locator('[data-label-row="client-work"]').count()).toBe(0);
    expect(await page.inputValue('#new-label-name')).toBe('Client Work');
    expect((await serviceLabels(page)).map((label) => label.slug)).not.toContain('client-work');
    await page.screenshot({ path: `${ARTIFACTS}labels-after-edits.png` });
    await page.click('[data-testid="new-label-cancel"]');
    await openSection(page, server.origin, 'labels');
    await expect.poll(() => texts(page, '[data-testid="label-name"]')).toEqual(['Work', 'Personal', 'Finance', 'Customers']);

    // A label nested under the renamed one is shown under its new name.
    await page.click('[data-testid="new-label"]');
    await page.fill('#new-label-name', 'Acme');
    await page.selectOption('#new-label-parent', 'clients');
    await page.click('[data-testid="new-label-create"]');
    await page.locator('[data-label-row="acme"]').waitFor();
    expect(await page.locator('[data-label-row="acme"] [data-testid="label-nesting"]').textContent()).toBe('nested under Customers');
  });

  it('builds a rule in the wizard that the service applies to arriving mail, and blocks and unblocks senders', async () => {
    await openSection(page, server.origin, 'rules');
    await expect.poll(() => texts(page, '[data-testid="rule-when"]')).toEqual(['from: newsletter', 'subject: Invoice']);
    expect(await texts(page, '[data-testid="rule-then"]')).toEqual(['skip the inbox', 'apply label finance']);
    expect(await texts(page, '[data-testid="blocked-value"]')).toEqual(['spammer@junkmail.example', 'adverts.example']);

    await page.click('[data-testid="new-rule"]');
    await page.click('[data-testid="rule-wizard-next"]');
    expect(await page.textContent('[data-testid="rule-wizard-error"]')).toBe('Add at least one condition.');
    await page.fill('[data-rule-field="hasWords"]', 'quarterly figures');
    await page.screenshot({ path: `${ARTIFACTS}rules-wizard-conditions.png` });
    await page.click('[data-testid="rule-wizard-next"]');
    await page.check('[data-rule-action="skipInbox"]');
    await page.selectOption('[data-rule-action="labelSlug"]', 'work');
    expect(await page.isChecked('[data-rule-action="applyLabel"]')).toBe(true);
    await page.screenshot({ path: `${ARTIFACTS}rules-wizard-actions.png` });
    await page.click('[data-testid="rule-wizard-create"]');
    await page.locator('[data-testid="rule-wizard"]').waitFor({ state: 'detached' });
    expect((await texts(page, '[data-testid="rule-when"]')).at(-1)).toBe('contains "quarterly figures"');
    expect((await texts(page, '[data-testid="rule-then"]')).at(-1)).toBe('skip the inbox, apply label work');

    const filed = await control().addMessage({ mailbox: DEMO.email, from: 'cfo@partner.example', subject: 'Numbers', text: 'Here are the quarterly figures.' });
    expect(filed).toMatchObject({ folder: 'Archive', labelSlugs: ['work'] });

    await page.fill('[data-testid="block-input"]', '@@pushy.example');
    await page.press('[data-testid="block-input"]', 'Enter');
    await expect.poll(() => texts(page, '[data-testid="blocked-value"]')).toEqual(['spammer@junkmail.example', 'adverts.example', 'pushy.example']);
    expect(await page.inputValue('[data-testid="block-input"]')).toBe('');
    const junked = await control().addMessage({ mailbox: DEMO.email, from: 'deals@pushy.example', subject: 'Deal', text: 'Buy now' });
    expect(junked).toMatchObject({ folder: 'Junk' });

    await page.fill('[data-testid="block-input"]', 'not an address');
    await page.click('[data-testid="block-submit"]');
    await page.locator('.toast-card', { hasText: 'Invalid email address' }).waitFor();
    expect(await page.inputValue('[data-testid="block-input"]')).toBe('not an address');

    await page.locator('[data-testid="blocked-row"]', { hasText: 'adverts.example' }).locator('[data-testid="unblock"]').click();
    await expect.poll(() => texts(page, '[data-testid="blocked-value"]')).toEqual(['spammer@junkmail.example', 'pushy.example']);
    const blocklist = await mailboxApi<{ blockedDomains: { value: string }[] }>(page, '/blocklist');
    expect(blocklist.blockedDomains.map((entry) => entry.value)).toEqual(['pushy.example']);

    await page.locator('[data-testid="rule-card"]', { hasText: 'subject: Invoice' }).locator('[data-testid="delete-rule"]').click();
    await expect.poll(() => page.locator('[data-testid="rule-card"]').count()).toBe(2);
    const rules = await mailboxApi<{ filters: { _id: string }[] }>(page, '/filters');
    expect(rules.filters).toHaveLength(2);
  });

  it('adds and deletes a simple filter, and blocks from the workspace tool with Enter', async () => {
    await openSection(page, server.origin, 'filters');
    await page.selectOption('[data-testid="filter-field"]', 'subject');
    await page.selectOption('[data-testid="filter-operator"]', 'starts_with');
    await page.fill('[data-testid="filter-value"]', 'Receipt');
    await page.selectOption('[data-testid="filter-action"]', 'label');
    await page.fill('[data-testid="filter-action-value"]', 'finance');
    await page.click('[data-testid="save-filter"]');
    await page.locator('.toast-card', { hasText: 'Filter created' }).waitFor();
    await expect.poll(() => texts(page, '[data-testid="filter-if"]')).toContain('If subject starts_with "Receipt"');
    expect(await page.inputValue('[data-testid="filter-field"]')).toBe('subject');
    expect(await page.inputValue('[data-testid="filter-value"]')).toBe('');
    const filed = await control().addMessage({ mailbox: DEMO.email, from: 'shop@store.example', subject: 'Receipt 42', text: 'Thanks' });
    expect(filed).toMatchObject({ labelSlugs: ['finance'] });

    await page.locator('[data-testid="filter-row"]', { hasText: 'Receipt' }).locator('[data-testid="delete-filter"]').click();
    await page.locator('.toast-card', { hasText: 'Filter deleted' }).waitFor();
    await expect.poll(() => texts(page, '[data-testid="filter-if"]')).not.toContain('If subject starts_with "Receipt"');

    await page.goto(`${server.origin}/webmail?tool=blocklist`);
    await sectionShown(page, 'blocklist');
    await page.fill('[data-testid="block-email-input"]', 'nagging@vendor.example');
    await page.press('[data-testid="block-email-input"]', 'Enter');
    await page.locator('.toast-card', { hasText: 'Blocked' }).waitFor();
    await expect.poll(() => texts(page, '[data-testid="blocked-emails"] [data-testid="blocked-text"]')).toContain('nagging@vendor.example');
    await page.screenshot({ path: `${ARTIFACTS}blocklist-tool.png` });
  });

  it('draws every section in both themes', async () => {
    for (const theme of ['light', 'dark']) {
      await storeTheme(page, theme);
      for (const key of SECTIONS) {
        await openSection(page, server.origin, key);
        // The labels section with its edit form open.
        if (key === 'labels') await page.click('[data-label-row="acme"] [data-testid="label-edit"]');
        await page.waitForTimeout(300);
        await page.screenshot({ path: `${ARTIFACTS}${key}-${theme}.png` });
      }
      await page.click('[data-section="rules"]');
      await sectionShown(page, 'rules');
      await page.click('[data-testid="new-rule"]');
      await page.fill('[data-rule-field="from"]', 'boss@partner.example');
      await page.click('[data-testid="rule-wizard-next"]');
      await page.screenshot({ path: `${ARTIFACTS}rules-wizard-${theme}.png` });
      await page.click('[data-testid="rule-wizard-close"]');
      await page.goto(`${server.origin}/webmail?tool=filters`);
      await sectionShown(page, 'filters');
      await page.screenshot({ path: `${ARTIFACTS}filters-tool-${theme}.png` });
    }
    const narrow = await browser.context.newPage();
    await narrow.setViewportSize({ width: 390, height: 800 });
    for (const key of ['labels', 'rules']) {
      await openSection(narrow, server.origin, key);
      await narrow.waitForTimeout(300);
      await narrow.screenshot({ path: `${ARTIFACTS}narrow-${key}.png` });
    }
    await narrow.close();
    expect(errors).toEqual([]);
  });
});
