// The advanced section through the real mail page in chromium against the development mail
// service: the Sieve script checked while typing and saved, the record fields saved with the
// footer, and masked aliases created, copied, switched off, routed and deleted. The service's
// own records are the judge; pictures of the section in both themes.
import { beforeAll, describe, expect, it } from 'vitest';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { SMALL_MAILBOX } from '../refusals/small-mailbox';
import { followSystemTheme, settledInBothThemes } from '../harness/themes';
import { openSection, sectionShown, showSection } from './settings-page';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('settings-advanced');

type Alias = { _id: string; localPart: string; domainPart: string; label: string; active: boolean; applyLabelSlug: string; moveToFolder: string };

describe('the advanced section against the development mail service', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 900 } }, signIn: { firstLoad: false } });
  beforeAll(async () => {
    await mail.browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: mail.origin });
  });

  // The section from the menu when the settings screen is up (a test that needs a fresh page
  // loads one itself).
  const open = async () => {
    await showSection(mail.page, mail.origin, 'advanced');
  };
  const editor = () => mail.page.locator('[data-testid="sieve-editor"]');

  it('loads the script, flags a broken edit, and saves a sound one', async () => {
    await open();
    await expect.poll(() => editor().inputValue()).toContain('require ["fileinto"];');
    expect(await mail.page.textContent('[data-testid="sieve-ok"]')).toBe('Script looks syntactically OK.');

    await editor().fill('# rules\nif header :contains "subject" "x" {\n  fileinto "Archive";\n');
    expect(await mail.page.locator('[data-testid="sieve-errors"] li').allTextContents()).toEqual([
      'Unbalanced braces: 1 opens vs 0 closes.',
      '`fileinto` needs `require "fileinto";` at the start of the script.',
    ]);
    expect(await mail.page.locator('[data-testid="sieve-save"]').isDisabled()).toBe(true);
    await mail.page.screenshot({ path: `${ARTIFACTS}sieve-errors-light.png` });

    // The single-string require, and braces inside a string and a comment: sound, as the grammar reads it.
    const script = '# rules\nrequire "fileinto";\nif header :contains "subject" "{digest" {\n  fileinto "Archive"; # }\n}\n';
    await editor().fill(script);
    expect(await mail.page.textContent('[data-testid="sieve-ok"]')).toBe('Script looks syntactically OK.');
    await mail.page.click('[data-testid="sieve-save"]');
    await mail.page.locator('.toast-card', { hasText: 'Sieve script saved' }).waitFor();
    expect(await mail.page.textContent('[data-testid="sieve-last-saved"]')).toBe('Last saved just now');
    expect((await mailboxApi<{ content: string }>(mail.page, '/sieve')).content).toBe(script);

    // A script the client passes but the grammar refuses: the service's reason is shown, and it keeps the saved one.
    for (const close of await mail.page.locator('.toast-card .toast-close').all()) await close.click();
    await expect.poll(() => mail.page.locator('.toast-card').count()).toBe(0);
    await editor().fill('require [];\nkeep;\n');
    await mail.page.click('[data-testid="sieve-save"]');
    await mail.page.locator('.toast-card', { hasText: 'a string list holds one string or more' }).waitFor();
    expect(await mail.page.locator('.toast-card', { hasText: 'Sieve script saved' }).count()).toBe(0);
    expect((await mailboxApi<{ content: string }>(mail.page, '/sieve')).content).toBe(script);

    // A script without extensions needs no require.
    await editor().fill('if header :contains "subject" "spam" { discard; stop; }\nkeep;\n');
    expect(await mail.page.textContent('[data-testid="sieve-ok"]')).toBe('Script looks syntactically OK.');

    // Reset reads back what the service runs.
    await editor().fill('require ["x"];');
    await mail.page.click('[data-testid="sieve-reset"]');
    await mail.page.locator('.toast-card', { hasText: 'Sieve reloaded' }).waitFor();
    await expect.poll(() => editor().inputValue()).toBe(script);
  });

  it('saves the auto-advance choice and an experimental switch in the settings record', async () => {
    await open();
    await mail.page.click('label[for="advanced-auto-advance-next"]');
    await mail.page.click('#advanced-templatesEnabled');
    await mail.page.click('[data-testid="settings-save"]');
    await mail.page.locator('.toast-card', { hasText: 'Settings saved' }).waitFor();
    await expect
      .poll(async () => (await mailboxApi<{ settings: Record<string, unknown> }>(mail.page, '/settings')).settings)
      .toMatchObject({ autoAdvance: 'next', templatesEnabled: true });
    await mail.page.reload();
    await sectionShown(mail.page, 'advanced');
    await expect.poll(() => mail.page.locator('#advanced-auto-advance-next').isChecked()).toBe(true);
    expect(await mail.page.getAttribute('#advanced-templatesEnabled', 'aria-checked')).toBe('true');
  });

  it('creates, copies, switches off, routes and deletes masked aliases', async () => {
    await open();
    const cards = mail.page.locator('[data-alias]');
    await cards.first().waitFor();
    expect(await cards.count()).toBe(1);

    await mail.page.click('[data-testid="alias-new"]');
    await mail.page.locator('.toast-card', { hasText: 'Masked alias created' }).waitFor();
    expect(await cards.count()).toBe(2);
    const fresh = cards.first();
    expect(await fresh.locator('[data-testid="alias-title"]').textContent()).toBe('Untitled alias');
    const address = (await fresh.locator('[data-testid="alias-address"]').textContent()) ?? '';
    expect(address).toMatch(/^demo\.[a-z0-9]+@velmora\.test$/);

    await fresh.locator('[data-action="copy"]').click();
    await mail.page.locator('.toast-card', { hasText: 'Copied' }).waitFor();
    expect(await mail.page.evaluate(() => navigator.clipboard.readText())).toBe(address);

    await fresh.locator('button[role="switch"]').click();
    await expect.poll(() => fresh.locator('[data-testid="alias-marker"]').textContent()).toBe('Disabled');
    const id = (await fresh.getAttribute('data-alias')) ?? '';
    await expect.poll(async () => (await mailboxApi<{ aliases: Alias[] }>(mail.page, '/masked-aliases')).aliases.find((entry) => entry._id === id)?.active).toBe(false);

    const [label] = (await mailboxApi<{ labels: { slug: string; displayName: string }[] }>(mail.page, '/labels')).labels;
    await fresh.locator('[data-action="edit"]').click();
    const modal = mail.page.locator('[data-testid="alias-editor"]');
    await modal.waitFor();
    await mail.page.fill('#alias-label', 'news.example');
    await mail.page.click('#alias-apply-label');
    await modal.locator('[role="option"]', { hasText: label.displayName }).click();
    await mail.page.click('#alias-folder');
    await modal.locator('[role="option"]', { hasText: 'Archive' }).click();
    await mail.page.screenshot({ path: `${ARTIFACTS}alias-editor-light.png` });
    await mail.page.click('[data-testid="alias-save"]');
    await mail.page.locator('.toast-card', { hasText: 'Masked alias updated' }).waitFor();
    await modal.waitFor({ state: 'detached' });
    expect(await fresh.locator('[data-testid="alias-title"]').textContent()).toBe('news.example');
    expect(await fresh.locator('[data-testid="alias-usage"]').textContent()).toBe(` Received 0 times  · Label: ${label.slug} · Folder: Archive`);
    const stored = (await mailboxApi<{ aliases: Alias[] }>(mail.page, '/masked-aliases')).aliases.find((entry) => entry._id === id);
    expect(stored).toMatchObject({ label: 'news.example', applyLabelSlug: label.slug, moveToFolder: 'Archive', active: false });

    await fresh.locator('[data-action="delete"]').click();
    const question = mail.page.locator('.confirmation-panel');
    await question.waitFor();
    expect(await question.locator('.confirmation-message').textContent()).toBe(`Delete masked alias ${address}?`);
    await question.locator('.confirmation-cancel').click();
    await question.waitFor({ state: 'detached' });
    expect(await cards.count()).toBe(2);
    await fresh.locator('[data-action="delete"]').click();
    await mail.page.locator('.confirmation-panel .confirmation-confirm').click();
    await mail.page.locator('.toast-card', { hasText: 'Masked alias deleted' }).waitFor();
    expect(await cards.count()).toBe(1);
    expect((await mailboxApi<{ aliases: Alias[] }>(mail.page, '/masked-aliases')).aliases.map((entry) => entry._id)).not.toContain(id);
  });

  it('draws the section in both themes', async () => {
    await followSystemTheme(mail.page);
    await openSection(mail.page, mail.origin, 'advanced');
    await expect.poll(() => editor().inputValue()).not.toBe('');
    await mail.page.locator('[data-alias]').first().waitFor();
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}advanced-${theme}.png`);
    await mail.page.locator('[data-group="experimental"]').scrollIntoViewIfNeeded();
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}advanced-aliases-${theme}.png`);
    await mail.page.locator('[data-group="danger"]').scrollIntoViewIfNeeded();
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}advanced-danger-${theme}.png`);
    await mail.page.locator('[data-alias] [data-action="edit"]').first().click();
    await mail.page.locator('[data-testid="alias-editor"]').waitFor();
    await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}alias-editor-${theme}.png`);
    await mail.page.click('[data-testid="alias-cancel"]');
    expect(mail.errors).toEqual([]);
  });
});
