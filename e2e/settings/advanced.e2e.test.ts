// The advanced section through the real mail page in chromium against the development mail
// service: the Sieve script checked while typing and saved, the record fields saved with the
// footer, and masked aliases created, copied, switched off, routed and deleted. The service's
// own records are the judge; pictures of the section in both themes.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSession } from '../harness/browser';
import { resetMailService } from '../harness/mail-service';
import { closeMailPage, mailboxApi, openMailPage, signIn, storeTheme, type FixtureServer } from '../harness/mail-page';
import { openSection, sectionShown } from './settings-page';

const ARTIFACTS = fileURLToPath(new URL('../artifacts/settings-advanced/', import.meta.url));

type Alias = { _id: string; localPart: string; domainPart: string; label: string; active: boolean; applyLabelSlug: string; moveToFolder: string };

describe('the advanced section against the development mail service', () => {
  let server: FixtureServer;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    await resetMailService();
    ({ server, browser, page, errors } = await openMailPage({ viewport: { width: 1200, height: 900 } }));
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
    await signIn(page, server.origin);
  });
  afterAll(() => closeMailPage({ browser, server }));

  const open = async () => {
    await openSection(page, server.origin, 'advanced');
  };
  const editor = () => page.locator('[data-testid="sieve-editor"]');

  it('loads the script, flags a broken edit, and saves a sound one', async () => {
    await open();
    await expect.poll(() => editor().inputValue()).toContain('require ["fileinto"];');
    expect(await page.textContent('[data-testid="sieve-ok"]')).toBe('Script looks syntactically OK.');

    await editor().fill('# rules\nif header :contains "subject" "x" {\n  fileinto "Archive";\n');
    expect(await page.locator('[data-testid="sieve-errors"] li').allTextContents()).toEqual([
      'Unbalanced braces: 1 opens vs 0 closes.',
      'First command must be a `require` declaration.',
    ]);
    expect(await page.locator('[data-testid="sieve-save"]').isDisabled()).toBe(true);
    await page.screenshot({ path: `${ARTIFACTS}sieve-errors-light.png` });

    // The single-string require, and braces inside a string and a comment: sound, as the grammar reads it.
    const script = '# rules\nrequire "fileinto";\nif header :contains "subject" "{digest" {\n  fileinto "Archive"; # }\n}\n';
    await editor().fill(script);
    expect(await page.textContent('[data-testid="sieve-ok"]')).toBe('Script looks syntactically OK.');
    await page.click('[data-testid="sieve-save"]');
    await page.locator('.toast-card', { hasText: 'Sieve script saved' }).waitFor();
    expect(await page.textContent('[data-testid="sieve-last-saved"]')).toBe('Last saved just now');
    expect((await mailboxApi<{ content: string }>(page, '/sieve')).content).toBe(script);

    // Reset reads back what the service runs.
    await editor().fill('require ["x"];');
    await page.click('[data-testid="sieve-reset"]');
    await page.locator('.toast-card', { hasText: 'Sieve reloaded' }).waitFor();
    await expect.poll(() => editor().inputValue()).toBe(script);
  });

  it('saves the auto-advance choice and an experimental switch in the settings record', async () => {
    await open();
    await page.click('label[for="advanced-auto-advance-next"]');
    await page.click('#advanced-templatesEnabled');
    await page.click('[data-testid="settings-save"]');
    await page.locator('.toast-card', { hasText: 'Settings saved' }).waitFor();
    await expect
      .poll(async () => (await mailboxApi<{ settings: Record<string, unknown> }>(page, '/settings')).settings)
      .toMatchObject({ autoAdvance: 'next', templatesEnabled: true });
    await page.reload();
    await sectionShown(page, 'advanced');
    await expect.poll(() => page.locator('#advanced-auto-advance-next').isChecked()).toBe(true);
    expect(await page.getAttribute('#advanced-templatesEnabled', 'aria-checked')).toBe('true');
  });

  it('creates, copies, switches off, routes and deletes masked aliases', async () => {
    await open();
    const cards = page.locator('[data-alias]');
    await cards.first().waitFor();
    expect(await cards.count()).toBe(1);

    await page.click('[data-testid="alias-new"]');
    await page.locator('.toast-card', { hasText: 'Masked alias created' }).waitFor();
    expect(await cards.count()).toBe(2);
    const fresh = cards.first();
    expect(await fresh.locator('[data-testid="alias-title"]').textContent()).toBe('Untitled alias');
    const address = (await fresh.locator('[data-testid="alias-address"]').textContent()) ?? '';
    expect(address).toMatch(/^demo\.[a-z0-9]+@velmora\.test$/);

    await fresh.locator('[data-action="copy"]').click();
    await page.locator('.toast-card', { hasText: 'Copied' }).waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(address);

    await fresh.locator('button[role="switch"]').click();
    await expect.poll(() => fresh.locator('[data-testid="alias-marker"]').textContent()).toBe('Disabled');
    const id = (await fresh.getAttribute('data-alias')) ?? '';
    await expect.poll(async () => (await mailboxApi<{ aliases: Alias[] }>(page, '/masked-aliases')).aliases.find((entry) => entry._id === id)?.active).toBe(false);

    const [label] = (await mailboxApi<{ labels: { slug: string; displayName: string }[] }>(page, '/labels')).labels;
    await fresh.locator('[data-action="edit"]').click();
    const modal = page.locator('[data-testid="alias-editor"]');
    await modal.waitFor();
    await page.fill('#alias-label', 'news.example');
    await page.click('#alias-apply-label');
    await modal.locator('[role="option"]', { hasText: label.displayName }).click();
    await page.click('#alias-folder');
    await modal.locator('[role="option"]', { hasText: 'Archive' }).click();
    await page.screenshot({ path: `${ARTIFACTS}alias-editor-light.png` });
    await page.click('[data-testid="alias-save"]');
    await page.locator('.toast-card', { hasText: 'Masked alias updated' }).waitFor();
    await modal.waitFor({ state: 'detached' });
    expect(await fresh.locator('[data-testid="alias-title"]').textContent()).toBe('news.example');
    expect(await fresh.locator('[data-testid="alias-usage"]').textContent()).toBe(` Received 0 times  · Label: ${label.slug} · Folder: Archive`);
    const stored = (await mailboxApi<{ aliases: Alias[] }>(page, '/masked-aliases')).aliases.find((entry) => entry._id === id);
    expect(stored).toMatchObject({ label: 'news.example', applyLabelSlug: label.slug, moveToFolder: 'Archive', active: false });

    await fresh.locator('[data-action="delete"]').click();
    const question = page.locator('.confirmation-panel');
    await question.waitFor();
    expect(await question.locator('.confirmation-message').textContent()).toBe(`Delete masked alias ${address}?`);
    await question.locator('.confirmation-cancel').click();
    await question.waitFor({ state: 'detached' });
    expect(await cards.count()).toBe(2);
    await fresh.locator('[data-action="delete"]').click();
    await page.locator('.confirmation-panel .confirmation-confirm').click();
    await page.locator('.toast-card', { hasText: 'Masked alias deleted' }).waitFor();
    expect(await cards.count()).toBe(1);
    expect((await mailboxApi<{ aliases: Alias[] }>(page, '/masked-aliases')).aliases.map((entry) => entry._id)).not.toContain(id);
  });

  it('draws the section in both themes', async () => {
    for (const theme of ['light', 'dark']) {
      await storeTheme(page, theme);
      await open();
      await expect.poll(() => editor().inputValue()).not.toBe('');
      await page.locator('[data-alias]').first().waitFor();
      await page.waitForTimeout(300);
      await page.screenshot({ path: `${ARTIFACTS}advanced-${theme}.png` });
      await page.locator('[data-group="experimental"]').scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${ARTIFACTS}advanced-aliases-${theme}.png` });
      await page.locator('[data-group="danger"]').scrollIntoViewIfNeeded();
      await page.screenshot({ path: `${ARTIFACTS}advanced-danger-${theme}.png` });
      await page.locator('[data-alias] [data-action="edit"]').first().click();
      await page.locator('[data-testid="alias-editor"]').waitFor();
      await page.screenshot({ path: `${ARTIFACTS}alias-editor-${theme}.png` });
      await page.click('[data-testid="alias-cancel"]');
    }
    await storeTheme(page, 'light');
    expect(errors).toEqual([]);
  });
});
