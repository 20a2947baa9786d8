// The sidebars, the keyboard and the command palette through the real mail page in chromium
// against the development mail service: a conversation dragged onto a folder, a label made and
// applied, rows walked and archived with keys, folders reached through the palette. The
// service's own lists judge what happened; screenshots show the screens in both themes.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { mailboxApi, useMailPage } from '../harness/mail-page';
import { followSystemTheme, inBothThemes } from '../harness/themes';
import { settledScreenshot } from '../harness/settled';
import { rowIds, rows, stem } from './message-rows';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('workspace');
const [DEMO] = DEMO_ACCOUNTS;

async function folderStems(page: Page, folder: string): Promise<Set<string>> {
  const found = new Set<string>();
  for (let number = 1; ; number += 1) {
    const data = await mailboxApi<{ messages: { filename: string }[] }>(page, `/messages?folder=${encodeURIComponent(folder)}&page=${number}&perPage=200`);
    for (const message of data.messages) found.add(stem(message.filename));
    if (data.messages.length < 200) return found;
  }
}

async function searchStems(page: Page, q: string): Promise<Set<string>> {
  const data = await mailboxApi<{ messages: { filename: string }[] }>(page, '/search', { method: 'POST', body: { q, folder: 'anywhere', limit: 500 } });
  return new Set(data.messages.map((hit) => stem(hit.filename)));
}

/** Reloads and waits for the rows and what else the screen needs (the labels by default). */
async function reloadWorkspace(page: Page, ready = '[data-label]'): Promise<void> {
  await page.reload();
  await rows(page).first().waitFor();
  await page.locator(ready).first().waitFor();
}

/** Reloads with the theme left to the system, so that one load gives pictures in both themes. */
async function reloadFollowingSystem(page: Page, ready?: string): Promise<void> {
  await followSystemTheme(page);
  await reloadWorkspace(page, ready);
}

async function blur(page: Page): Promise<void> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

describe('sidebars, shortcuts and the command palette against the development mail service', () => {
  const mail = useMailPage({ size: DEFAULT_SIZE, browser: { viewport: { width: 1280, height: 860 } }, signIn: { untilRows: true } });
  beforeAll(async () => {
    await mail.page.locator('[data-label]').first().waitFor();
  });

  it('shows the folders, the custom folders, the labels and the account rail, in both themes', async () => {
    const sidebar = mail.page.getByTestId('mail-folder-sidebar');
    for (const slug of ['inbox', 'sent', 'drafts', 'scheduled', 'spam', 'trash', 'archive', 'projects', 'client-work']) {
      await expect.poll(() => sidebar.locator(`[data-folder="${slug}"]`).count()).toBe(1);
    }
    const labels = await mailboxApi<{ labels: { slug: string; visibility?: string }[] }>(mail.page, '/labels');
    const shown = labels.labels.filter((label) => label.visibility !== 'hide').map((label) => label.slug).sort();
    const listed = await sidebar.locator('[data-label]').evaluateAll((elements) => elements.map((element) => element.getAttribute('data-label')).sort());
    expect(listed.length).toBe(Math.min(7, shown.length));
    expect(listed.every((slug) => shown.includes(slug ?? ''))).toBe(true);
    await expect.poll(() => mail.page.getByTestId('mail-nav-rail').locator(`[data-rail-account="${DEMO.email}"]`).count()).toBe(1);

    await reloadFollowingSystem(mail.page);
    await inBothThemes(mail.page, async (theme) => {
      await settledScreenshot(mail.page, { path: `${ARTIFACTS}sidebar-${theme}.png` });
      await mail.page.hover(`[data-testid="mail-nav-rail"] [data-rail-account="${DEMO.email}"]`);
      await mail.page.getByTestId('rail-card').waitFor();
      await settledScreenshot(mail.page, { path: `${ARTIFACTS}rail-card-${theme}.png` });
      await mail.page.mouse.move(700, 400);
      await mail.page.getByTestId('rail-card').waitFor({ state: 'detached' });
    });
  });

  it('moves a conversation dragged onto a custom folder at the service', async () => {
    const [first] = await rowIds(mail.page);
    const before = await folderStems(mail.page, 'Projects');
    expect(before.has(stem(first))).toBe(false);

    await mail.page.hover(`.message-row[data-row-id="${first}"]`);
    await mail.page.locator(`.message-row[data-row-id="${first}"] .message-row-grip`).dragTo(mail.page.locator('[data-testid="mail-folder-sidebar"] [data-folder="projects"]'));
    await mail.page.locator('.toast-card', { hasText: 'Moved to Projects' }).waitFor();
    await expect.poll(async () => (await rowIds(mail.page)).includes(first)).toBe(false);

    expect((await folderStems(mail.page, 'Projects')).has(stem(first))).toBe(true);
    expect((await folderStems(mail.page, 'INBOX')).has(stem(first))).toBe(false);
  });

  it('creates a label in the sidebar, applies it from the list and filters by it', async () => {
    await mail.page.click('[data-testid="mail-folder-sidebar"] [data-action="create-label"]');
    await mail.page.fill('input[placeholder="New label name"]', 'Receipts 2026');
    await mail.page.press('input[placeholder="New label name"]', 'Enter');
    await mail.page.locator('.toast-card', { hasText: 'Label created' }).waitFor();
    await expect.poll(async () => (await mailboxApi<{ labels: { slug: string }[] }>(mail.page, '/labels')).labels.map((label) => label.slug)).toContain('receipts-2026');
    await mail.page.locator('[data-label="receipts-2026"]').waitFor();

    const [target] = await rowIds(mail.page);
    await mail.page.hover(`.message-row[data-row-id="${target}"]`);
    await mail.page.click(`.message-row[data-row-id="${target}"] [aria-label="Label"]`);
    await mail.page.check('#label-pick-receipts-2026');
    await mail.page.click('.label-picker-apply');
    await expect.poll(async () => (await searchStems(mail.page, 'label:receipts-2026')).has(stem(target)), { timeout: 10_000 }).toBe(true);

    await mail.page.click('[data-label="receipts-2026"] button');
    await expect.poll(async () => {
      const shown = await rowIds(mail.page);
      return shown.length > 0 && shown.every((id) => id.length > 0) && shown.map(stem).includes(stem(target));
    }, { timeout: 10_000 }).toBe(true);
    await mail.page.screenshot({ path: `${ARTIFACTS}label-filter.png` });
    await mail.page.click('[data-testid="mail-folder-sidebar"] [data-folder="inbox"]');
    await rows(mail.page).first().waitFor();
  });

  it('walks the rows with j and k, archives with e and jumps folders with g then a key', async () => {
    await mailboxApi(mail.page, '/settings', { method: 'PUT', body: { settings: { keyboardShortcutsEnabled: true } } });
    await reloadWorkspace(mail.page);
    await blur(mail.page);
    const ids = await rowIds(mail.page);

    // Keys typed into the search field stay there.
    await mail.page.click('.mail-message-list .search-field-input');
    await mail.page.keyboard.type('e');
    await mail.page.keyboard.press('Backspace');
    expect(await mail.page.inputValue('.mail-message-list .search-field-input')).toBe('');
    await blur(mail.page);
    expect(await mail.page.locator('.toast-card', { hasText: 'Archived' }).count()).toBe(0);

    await mail.page.keyboard.press('/');
    await expect.poll(() => mail.page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.placeholder ?? '')).toContain('Search');
    await blur(mail.page);

    await mail.page.keyboard.press('j');
    await mail.page.keyboard.press('j');
    await mail.page.keyboard.press('j');
    await mail.page.keyboard.press('k');
    await expect.poll(() => mail.page.locator('.message-row[aria-selected="true"]').evaluateAll((elements) => elements.map((element) => element.getAttribute('data-row-id')))).toEqual([ids[1]]);

    await mail.page.keyboard.press('e');
    await mail.page.locator('.toast-card', { hasText: 'Archived' }).waitFor();
    await expect.poll(async () => (await rowIds(mail.page)).includes(ids[1])).toBe(false);
    expect((await folderStems(mail.page, 'Archive')).has(stem(ids[1]))).toBe(true);
    expect((await folderStems(mail.page, 'INBOX')).has(stem(ids[0]))).toBe(true);

    await mail.page.keyboard.press('g');
    await mail.page.keyboard.press('t');
    await expect.poll(() => mail.page.locator('[data-folder="sent"][aria-current="page"]').count()).toBe(1);
    await mail.page.keyboard.press('Shift+?');
    await mail.page.getByTestId('keyboard-help').waitFor();
    await mail.page.screenshot({ path: `${ARTIFACTS}keyboard-help.png` });
    await mail.page.getByTestId('keyboard-help').click({ position: { x: 5, y: 5 } });
    expect(await mail.page.getByTestId('keyboard-help').count()).toBe(0);
  });

  it('opens the palette with Ctrl+K, even from the search field, and runs a folder jump', async () => {
    await reloadFollowingSystem(mail.page);
    await inBothThemes(mail.page, async (theme) => {
      await mail.page.click('.mail-message-list .search-field-input');
      await mail.page.keyboard.press('Control+k');
      await mail.page.getByTestId('command-palette').waitFor();
      await expect.poll(() => mail.page.evaluate(() => document.activeElement?.id)).toBe('velmora-cmd-palette-input');
      await mail.page.keyboard.type('archive');
      await settledScreenshot(mail.page, { path: `${ARTIFACTS}palette-${theme}.png` });
      await mail.page.keyboard.press('Escape');
      expect(await mail.page.getByTestId('command-palette').count()).toBe(0);
    });

    await mail.page.keyboard.press('Control+K');
    await mail.page.keyboard.type('go to archive');
    expect(await mail.page.locator('[data-command][aria-selected="true"]').getAttribute('data-command')).toBe('go-archive');
    await mail.page.keyboard.press('Enter');
    expect(await mail.page.getByTestId('command-palette').count()).toBe(0);
    await expect.poll(() => mail.page.locator('[data-folder="archive"][aria-current="page"]').count()).toBe(1);
    await expect.poll(() => new URL(mail.page.url()).searchParams.get('folder')).toBe('archive');
    const archived = await folderStems(mail.page, 'Archive');
    await expect.poll(async () => {
      const shown = await rowIds(mail.page);
      return shown.length > 0 && shown.every((id) => archived.has(stem(id)));
    }, { timeout: 10_000 }).toBe(true);
  });

  it('opens a compose window from the palette and leaves the open conversation as it is', async () => {
    await mail.page.locator('.message-row[data-row-id]').first().click();
    const conversation = mail.page.locator('[data-email-view]');
    await conversation.waitFor();
    const subject = await conversation.locator('h1, h2').first().innerText();
    try {
      await mail.page.keyboard.press('Control+K');
      await mail.page.locator('[data-command="compose"]').click();
      await mail.page.locator('.compose-window').waitFor();
      expect(await conversation.count()).toBe(1);
      expect(await conversation.locator('h1, h2').first().innerText()).toBe(subject);
      await mail.page.screenshot({ path: `${ARTIFACTS}palette-compose-over-conversation.png` });
      await mail.page.locator('.compose-window .compose-close').click();
      await mail.page.locator('.compose-window').waitFor({ state: 'detached' });
    } finally {
      // The next tests start from the list.
      await mail.page.goto(`${mail.origin}/webmail`);
      await mail.page.locator('.message-row[data-row-id]').first().waitFor();
    }
  });

  it('opens the settings on a section from the palette, and moves an open settings screen to another', async () => {
    const runCommand = async (command: string) => {
      await mail.page.keyboard.press('Control+K');
      await mail.page.locator(`[data-command="${command}"]`).click();
      expect(await mail.page.getByTestId('command-palette').count()).toBe(0);
    };
    await runCommand('settings-signatures');
    await mail.page.locator('[data-section-view="signatures"]').waitFor();
    await runCommand('settings-keyboard');
    await mail.page.locator('[data-section-view="keyboard"]').waitFor();
    expect(new URL(mail.page.url()).searchParams.get('settingsSection')).toBe('keyboard');
    await mail.page.goto(`${mail.origin}/webmail`);
    await mail.page.locator('.message-row[data-row-id]').first().waitFor();
  });

  it('shows the account tree in place of the rail in the native layout', async () => {
    await mail.page.evaluate(() => {
      localStorage.setItem('velmora.desktopLayout', 'native');
      // This device has been through the first-run wizard, which would cover the tree.
      localStorage.setItem('velmora.desktopSetupDone.v1', '1');
    });
    await reloadFollowingSystem(mail.page, '[data-testid="accounts-tree"]');
    expect(await mail.page.getByTestId('mail-nav-rail').count()).toBe(0);
    expect(await mail.page.locator(`[data-tree-folder="${DEMO.email}/projects"]`).count()).toBe(1);
    await inBothThemes(mail.page, (theme) => settledScreenshot(mail.page, { path: `${ARTIFACTS}accounts-tree-${theme}.png` }));
    await mail.page.evaluate(() => {
      localStorage.removeItem('velmora.desktopLayout');
      localStorage.removeItem('velmora.desktopSetupDone.v1');
    });
    expect(mail.errors).toEqual([]);
  });
});
