// The labels, rules, filters and block list sections through the real mail page in chromium
// against the development mail service: labels made, nested, edited and removed; a rule built
// with the wizard that the service then applies to arriving mail; blocked senders; the simple
// filters and the block list tool; and a picture of each section in both themes.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { SMALL_MAILBOX } from '../refusals/small-mailbox';
import { onNarrowScreen, openSection, sectionShown, showSection } from './settings-page';
import { artifactsFolder } from '../harness/artifacts';
import { settledScreenshot } from '../harness/settled';
import { followSystemTheme, settledInBothThemes } from '../harness/themes';

const ARTIFACTS = artifactsFolder('settings-labels-rules');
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
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 860 } }, signIn: { firstLoad: false } });

  it('creates a nested label, edits it to the top level, removes one, and lists no refused one', async () => {
    await openSection(mail.page, mail.origin, 'labels');
    await expect.poll(() => texts(mail.page, '[data-testid="label-name"]')).toEqual(['Work', 'Personal', 'Finance', 'Travel']);

    await mail.page.click('[data-testid="new-label"]');
    await mail.page.fill('#new-label-name', 'Clients');
    await mail.page.selectOption('#new-label-parent', 'work');
    await mail.page.fill('#new-label-color', '#0b8043');
    await mail.page.screenshot({ path: `${ARTIFACTS}labels-new-form.png` });
    await mail.page.click('[data-testid="new-label-create"]');
    await mail.page.locator('[data-label-row="clients"]').waitFor();
    expect(await mail.page.locator('[data-label-row="clients"] [data-testid="label-nesting"]').textContent()).toBe('nested under Work');
    await expect.poll(async () => (await serviceLabels(mail.page)).find((label) => label.slug === 'clients')).toMatchObject({
      displayName: 'Clients',
      parentSlug: 'work',
      color: { bg: '#0b8043' },
      showInImap: true,
    });

    await mail.page.click('[data-label-row="clients"] [data-testid="label-edit"]');
    // Neither the label itself nor anything below it is offered as its parent.
    expect(await texts(mail.page, '#edit-label-parent option')).toEqual(['Top level', 'Work', 'Personal', 'Finance', 'Travel']);
    await mail.page.fill('#edit-label-name', 'Customers');
    await mail.page.selectOption('#edit-label-parent', '');
    await mail.page.uncheck('#edit-label-imap');
    await mail.page.click('[data-testid="edit-label-save"]');
    await expect.poll(() => mail.page.locator('[data-label-row="clients"] [data-testid="label-nesting"]').textContent()).toBe('top level');
    expect(await mail.page.locator('[data-label-row="clients"] [data-testid="label-imap"]').count()).toBe(0);
    await expect.poll(async () => (await serviceLabels(mail.page)).find((label) => label.slug === 'clients')).toMatchObject({
      displayName: 'Customers',
      parentSlug: null,
      showInImap: false,
    });

    await mail.page.click('[data-label-row="travel"] [data-testid="label-remove"]');
    await expect.poll(() => mail.page.locator('[data-label-row="travel"]').count()).toBe(0);
    await expect.poll(async () => (await serviceLabels(mail.page)).map((label) => label.slug)).not.toContain('travel');

    // A refused create lists nothing the service lacks and says why; the form keeps the name.
    await mail.service.injectFault({ kind: 'refuse', status: 500, message: 'The label store is full', method: 'POST', path: '/labels' });
    await mail.page.click('[data-testid="new-label"]');
    await mail.page.fill('#new-label-name', 'Client Work');
    await mail.page.press('#new-label-name', 'Enter');
    await mail.page.locator('.toast-card', { hasText: "Couldn't create the label" }).filter({ hasText: 'The label store is full' }).waitFor();
    expect(await mail.page.locator('[data-label-row="client-work"]').count()).toBe(0);
    expect(await mail.page.inputValue('#new-label-name')).toBe('Client Work');
    expect((await serviceLabels(mail.page)).map((label) => label.slug)).not.toContain('client-work');
    await mail.page.screenshot({ path: `${ARTIFACTS}labels-after-edits.png` });
    await mail.page.click('[data-testid="new-label-cancel"]');
    await openSection(mail.page, mail.origin, 'labels');
    await expect.poll(() => texts(mail.page, '[data-testid="label-name"]')).toEqual(['Work', 'Personal', 'Finance', 'Customers']);

    // A label nested under the renamed one is shown under its new name.
    await mail.page.click('[data-testid="new-label"]');
    await mail.page.fill('#new-label-name', 'Acme');
    await mail.page.selectOption('#new-label-parent', 'clients');
    await mail.page.click('[data-testid="new-label-create"]');
    await mail.page.locator('[data-label-row="acme"]').waitFor();
    expect(await mail.page.locator('[data-label-row="acme"] [data-testid="label-nesting"]').textContent()).toBe('nested under Customers');
  });

  it('builds a rule in the wizard that the service applies to arriving mail, and blocks and unblocks senders', async () => {
    await showSection(mail.page, mail.origin, 'rules');
    await expect.poll(() => texts(mail.page, '[data-testid="rule-when"]')).toEqual(['from: newsletter', 'subject: Invoice']);
    expect(await texts(mail.page, '[data-testid="rule-then"]')).toEqual(['skip the inbox', 'apply label finance']);
    expect(await texts(mail.page, '[data-testid="blocked-value"]')).toEqual(['spammer@junkmail.example', 'adverts.example']);

    await mail.page.click('[data-testid="new-rule"]');
    await mail.page.click('[data-testid="rule-wizard-next"]');
    expect(await mail.page.textContent('[data-testid="rule-wizard-error"]')).toBe('Add at least one condition.');
    await mail.page.fill('[data-rule-field="hasWords"]', 'quarterly figures');
    await mail.page.screenshot({ path: `${ARTIFACTS}rules-wizard-conditions.png` });
    await mail.page.click('[data-testid="rule-wizard-next"]');
    await mail.page.check('[data-rule-action="skipInbox"]');
    await mail.page.selectOption('[data-rule-action="labelSlug"]', 'work');
    expect(await mail.page.isChecked('[data-rule-action="applyLabel"]')).toBe(true);
    await mail.page.screenshot({ path: `${ARTIFACTS}rules-wizard-actions.png` });
    await mail.page.click('[data-testid="rule-wizard-create"]');
    await mail.page.locator('[data-testid="rule-wizard"]').waitFor({ state: 'detached' });
    expect((await texts(mail.page, '[data-testid="rule-when"]')).at(-1)).toBe('contains "quarterly figures"');
    expect((await texts(mail.page, '[data-testid="rule-then"]')).at(-1)).toBe('skip the inbox, apply label work');

    const filed = await mail.service.addMessage({ mailbox: DEMO.email, from: 'cfo@partner.example', subject: 'Numbers', text: 'Here are the quarterly figures.' });
    expect(filed).toMatchObject({ folder: 'Archive', labelSlugs: ['work'] });

    await mail.page.fill('[data-testid="block-input"]', '@@pushy.example');
    await mail.page.press('[data-testid="block-input"]', 'Enter');
    await expect.poll(() => texts(mail.page, '[data-testid="blocked-value"]')).toEqual(['spammer@junkmail.example', 'adverts.example', 'pushy.example']);
    expect(await mail.page.inputValue('[data-testid="block-input"]')).toBe('');
    const junked = await mail.service.addMessage({ mailbox: DEMO.email, from: 'deals@pushy.example', subject: 'Deal', text: 'Buy now' });
    expect(junked).toMatchObject({ folder: 'Junk' });

    await mail.page.fill('[data-testid="block-input"]', 'not an address');
    await mail.page.click('[data-testid="block-submit"]');
    await mail.page.locator('.toast-card', { hasText: 'Invalid email address' }).waitFor();
    expect(await mail.page.inputValue('[data-testid="block-input"]')).toBe('not an address');

    await mail.page.locator('[data-testid="blocked-row"]', { hasText: 'adverts.example' }).locator('[data-testid="unblock"]').click();
    await expect.poll(() => texts(mail.page, '[data-testid="blocked-value"]')).toEqual(['spammer@junkmail.example', 'pushy.example']);
    const blocklist = await mailboxApi<{ blockedDomains: { value: string }[] }>(mail.page, '/blocklist');
    expect(blocklist.blockedDomains.map((entry) => entry.value)).toEqual(['pushy.example']);

    await mail.page.locator('[data-testid="rule-card"]', { hasText: 'subject: Invoice' }).locator('[data-testid="delete-rule"]').click();
    await expect.poll(() => mail.page.locator('[data-testid="rule-card"]').count()).toBe(2);
    const rules = await mailboxApi<{ filters: { _id: string }[] }>(mail.page, '/filters');
    expect(rules.filters).toHaveLength(2);
  });

  it('adds and deletes a simple filter, and blocks from the workspace tool with Enter', async () => {
    await showSection(mail.page, mail.origin, 'filters');
    await mail.page.selectOption('[data-testid="filter-field"]', 'subject');
    await mail.page.selectOption('[data-testid="filter-operator"]', 'starts_with');
    await mail.page.fill('[data-testid="filter-value"]', 'Receipt');
    await mail.page.selectOption('[data-testid="filter-action"]', 'label');
    await mail.page.fill('[data-testid="filter-action-value"]', 'finance');
    await mail.page.click('[data-testid="save-filter"]');
    await mail.page.locator('.toast-card', { hasText: 'Filter created' }).waitFor();
    await expect.poll(() => texts(mail.page, '[data-testid="filter-if"]')).toContain('If subject starts with "Receipt"');
    expect(await mail.page.inputValue('[data-testid="filter-field"]')).toBe('subject');
    expect(await mail.page.inputValue('[data-testid="filter-value"]')).toBe('');
    const filed = await mail.service.addMessage({ mailbox: DEMO.email, from: 'shop@store.example', subject: 'Receipt 42', text: 'Thanks' });
    expect(filed).toMatchObject({ labelSlugs: ['finance'] });

    await mail.page.locator('[data-testid="filter-row"]', { hasText: 'Receipt' }).locator('[data-testid="delete-filter"]').click();
    await mail.page.locator('.toast-card', { hasText: 'Filter deleted' }).waitFor();
    await expect.poll(() => texts(mail.page, '[data-testid="filter-if"]')).not.toContain('If subject starts with "Receipt"');

    await mail.page.goto(`${mail.origin}/webmail?tool=blocklist`);
    await sectionShown(mail.page, 'blocklist');
    await mail.page.fill('[data-testid="block-email-input"]', 'nagging@vendor.example');
    await mail.page.press('[data-testid="block-email-input"]', 'Enter');
    await mail.page.locator('.toast-card', { hasText: 'Blocked' }).waitFor();
    await expect.poll(() => texts(mail.page, '[data-testid="blocked-emails"] [data-testid="blocked-text"]')).toContain('nagging@vendor.example');
    await mail.page.screenshot({ path: `${ARTIFACTS}blocklist-tool.png` });
  });

  describe('draws every section in both themes', () => {
    // One load that leaves the theme to the system; the sections are then reached from the menu.
    beforeAll(async () => {
      await followSystemTheme(mail.page);
      await openSection(mail.page, mail.origin, SECTIONS[0]);
    });

    it.each(SECTIONS)('%s', async (key) => {
      await showSection(mail.page, mail.origin, key);
      // The labels section with its edit form open.
      if (key === 'labels') await mail.page.click('[data-label-row="acme"] [data-testid="label-edit"]');
      await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}${key}-${theme}.png`);
      expect(mail.errors).toEqual([]);
    });

    it('the rule wizard and the filters tool', async () => {
      await showSection(mail.page, mail.origin, 'rules');
      await mail.page.click('[data-testid="new-rule"]');
      await mail.page.fill('[data-rule-field="from"]', 'boss@partner.example');
      await mail.page.click('[data-testid="rule-wizard-next"]');
      await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}rules-wizard-${theme}.png`);
      await mail.page.click('[data-testid="rule-wizard-close"]');
      await mail.page.goto(`${mail.origin}/webmail?tool=filters`);
      await sectionShown(mail.page, 'filters');
      await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}filters-tool-${theme}.png`);
      expect(mail.errors).toEqual([]);
    });

    it.each(['labels', 'rules'])('%s on a narrow screen', async (key) => {
      await onNarrowScreen(mail.page, async (narrow) => {
        await openSection(narrow, mail.origin, key);
        await settledScreenshot(narrow, { path: `${ARTIFACTS}narrow-${key}.png` });
      });
      expect(mail.errors).toEqual([]);
    });
  });
});
