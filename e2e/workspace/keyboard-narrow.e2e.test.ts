// The workspace as keyboard users and narrow windows meet it, through the real mail page in
// chromium against the development mail service: shortcuts kept still behind dialogs, Enter
// left to buttons, questions that take and give back the focus, the floating Compose button
// below 768 px, the top bar's Settings button from 768 px, and a window resized across 768 and
// 640 px without a reload.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { apiSignIn, mailboxApi, useMailPage } from '../harness/mail-page';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import { rowIds, rows, stem } from './message-rows';
import { artifactsFolder } from '../harness/artifacts';

const ARTIFACTS = artifactsFolder('workspace');
const [DEMO] = DEMO_ACCOUNTS;

async function folderStems(page: Page, folder: string): Promise<Set<string>> {
  const data = await mailboxApi<{ messages: { filename: string }[] }>(page, `/messages?folder=${folder}&page=1&perPage=200`);
  return new Set(data.messages.map((message) => stem(message.filename)));
}

const focusedClass = (page: Page) => page.evaluate(() => (document.activeElement as HTMLElement | null)?.className ?? '');

describe('keyboard and narrow windows on the mail page', () => {
  const mail = useMailPage({
    size: DEFAULT_SIZE,
    browser: { viewport: { width: 1280, height: 860 } },
    // Shortcuts on at the service before the page's first load, which reads them.
    before: async () => mailboxApi(await apiSignIn(DEMO), '/settings', { method: 'PUT', body: { settings: { keyboardShortcutsEnabled: true } } }),
    signIn: { untilRows: true },
  });

  it('keeps e still while the keyboard help is open, and the help gives the focus back', async () => {
    await mail.page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await mail.page.keyboard.press('j');
    const [first] = await rowIds(mail.page);
    await expect.poll(() => mail.page.locator('.message-row[aria-selected="true"]').count()).toBe(1);

    await mail.page.keyboard.press('Shift+?');
    await mail.page.getByTestId('keyboard-help').waitFor();
    await expect.poll(() => mail.page.evaluate(() => Boolean(document.activeElement?.closest('[data-testid="keyboard-help"]')))).toBe(true);
    // Only keys that act are listed.
    const caps = await mail.page.locator('[data-testid="keyboard-help"] kbd').allInnerTexts();
    for (const idle of ['x', 'm', 'b', 'l', 'v', 'z']) expect(caps).not.toContain(idle);

    await mail.page.keyboard.press('e');
    await mail.page.keyboard.press('#');
    await mail.page.waitForTimeout(800);
    expect(await mail.page.locator('.toast-card').count()).toBe(0);
    expect((await folderStems(mail.page, 'INBOX')).has(stem(first))).toBe(true);

    await mail.page.keyboard.press('Escape');
    expect(await mail.page.getByTestId('keyboard-help').count()).toBe(0);
    // With the help gone the same key acts again.
    await mail.page.keyboard.press('e');
    await mail.page.locator('.toast-card', { hasText: 'Archived' }).waitFor();
    await expect.poll(async () => (await folderStems(mail.page, 'Archive')).has(stem(first))).toBe(true);
    expect(mail.errors).toEqual([]);
  });

  it('leaves Enter to a focused button: one question, answered by Enter, with the focus back after it', async () => {
    const inbox = await mailboxApi<{ messages: { filename: string }[] }>(mail.page, '/messages?folder=INBOX&page=1&perPage=2');
    for (const message of inbox.messages) {
      await mailboxApi(mail.page, `/messages/${encodeURIComponent(message.filename)}/move`, { method: 'PUT', body: { folder: 'Trash' } });
    }
    await mail.page.goto(`${mail.origin}/webmail?folder=trash`);
    await rows(mail.page).first().waitFor();
    const emptyTrash = mail.page.locator('.list-empty-folder');
    await emptyTrash.focus();

    await mail.page.keyboard.press('Enter');
    await mail.page.locator('.confirmation-panel').waitFor();
    // Emptying the trash cannot be taken back: the question offers Cancel first.
    await expect.poll(() => focusedClass(mail.page)).toContain('confirmation-cancel');
    await mail.page.screenshot({ path: `${ARTIFACTS}confirmation-focused.png` });

    // No, by Enter: the question goes and the focus is back on the button that asked it.
    await mail.page.keyboard.press('Enter');
    await expect.poll(() => mail.page.locator('.confirmation-layer').count()).toBe(0);
    await expect.poll(() => focusedClass(mail.page)).toContain('list-empty-folder');
    expect((await folderStems(mail.page, 'Trash')).size).toBeGreaterThan(0);

    // Yes, by Tab to the confirm button and Enter: exactly one question, answered once.
    await mail.page.keyboard.press('Enter');
    await mail.page.locator('.confirmation-panel').waitFor();
    await expect.poll(() => focusedClass(mail.page)).toContain('confirmation-cancel');
    await mail.page.keyboard.press('Tab');
    await expect.poll(() => focusedClass(mail.page)).toContain('confirmation-confirm');
    expect(await mail.page.locator('.confirmation-layer').count()).toBe(1);
    await mail.page.keyboard.press('Enter');
    await expect.poll(() => mail.page.locator('.confirmation-layer').count()).toBe(0);
    await expect.poll(async () => (await folderStems(mail.page, 'Trash')).size, { timeout: 10_000 }).toBe(0);
    await mail.page.locator('.toast-card', { hasText: 'emptied' }).first().waitFor();
    expect(await mail.page.locator('.toast-card', { hasText: 'emptied' }).count()).toBe(1);
    expect(mail.errors).toEqual([]);
  });

  it('composes through the floating button in a 600 px window', async () => {
    await mail.page.setViewportSize({ width: 600, height: 860 });
    await mail.page.goto(`${mail.origin}/webmail`);
    await rows(mail.page).first().waitFor();
    const button = mail.page.getByTestId('floating-compose');
    await button.waitFor();
    expect(await button.getAttribute('title')).toBe('Compose');
    await mail.page.screenshot({ path: `${ARTIFACTS}narrow-floating-compose.png` });
    await button.click();
    await mail.page.locator('.compose-window').waitFor();
    // An open compose window covers the button's place.
    await expect.poll(() => button.count()).toBe(0);
    await mail.page.screenshot({ path: `${ARTIFACTS}narrow-compose-open.png` });
    await mail.page.click('.compose-window .compose-minimize');
    await button.waitFor();
  });

  it('keeps the preview switcher off the controls of windows below 768 px', async () => {
    await mail.page.setViewportSize({ width: 390, height: 844 });
    await mail.page.goto(`${mail.origin}/webmail`);
    await rows(mail.page).first().waitFor();
    /** Whether a click at the middle of the control lands on the control itself. */
    const reachable = (selector: string) =>
      mail.page.locator(selector).first().evaluate((element) => {
        const box = element.getBoundingClientRect();
        return element.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
      });
    await rows(mail.page).first().locator('.message-row-avatar').click();
    await mail.page.locator('[data-action="star"]').first().waitFor();
    expect(await reachable('[data-action="star"]')).toBe(true);
    await mail.page.screenshot({ path: `${ARTIFACTS}narrow-selection-bar.png` });
    // The compose window names its sender in the header from 640 px on.
    await mail.page.setViewportSize({ width: 700, height: 844 });
    await mail.page.goto(`${mail.origin}/webmail`);
    await rows(mail.page).first().waitFor();
    await mail.page.getByTestId('floating-compose').click();
    await mail.page.locator('.compose-window .compose-from').waitFor();
    expect(await reachable('.compose-window .compose-from')).toBe(true);
    await mail.page.screenshot({ path: `${ARTIFACTS}narrow-compose-from.png` });
    await mail.page.click('.compose-window:not(.is-minimized) .compose-minimize');
  });

  it('opens Settings from the top bar at 1024 px', async () => {
    await mail.page.setViewportSize({ width: 1024, height: 800 });
    await mail.page.goto(`${mail.origin}/webmail`);
    await rows(mail.page).first().waitFor();
    expect(await mail.page.getByTestId('floating-compose').isVisible()).toBe(false);
    const settings = mail.page.getByTestId('topbar-settings');
    expect(await settings.getAttribute('title')).toBe('Settings');
    await mail.page.screenshot({ path: `${ARTIFACTS}topbar-settings.png` });
    await settings.click();
    await mail.page.getByTestId('settings-view').waitFor();
    expect(new URL(mail.page.url()).searchParams.get('tool')).toBe('settings');
  });

  it('follows a window resized across 768 and 640 px without a reload', async () => {
    await mail.page.setViewportSize({ width: 1280, height: 860 });
    await mail.page.goto(`${mail.origin}/webmail`);
    await rows(mail.page).first().waitFor();
    const list = mail.page.locator('.mail-message-list');
    const count = mail.page.locator('.mail-message-list .list-count');
    const wideLook = await list.getAttribute('data-look');
    expect(wideLook).not.toBe('phone');
    await count.waitFor();

    // Below 768 px the rows take the phone look; the page count stays until 640 px.
    for (const [width, look, counted] of [[700, 'phone', 1], [600, 'phone', 0], [1280, wideLook, 1]] as const) {
      await mail.page.setViewportSize({ width, height: 860 });
      await expect.poll(() => list.getAttribute('data-look')).toBe(look);
      await expect.poll(() => count.count()).toBe(counted);
    }

    // The reader: a back button below 768 px, the sender's first name only below 640 px.
    await rows(mail.page).first().click();
    const sender = mail.page.locator('[data-email-view] [data-sender]').first();
    await sender.waitFor();
    const fullName = (await sender.textContent())!.trim();
    expect(fullName).toContain(' ');
    const back = mail.page.locator('[data-email-view] [data-action="back"]');
    expect(await back.count()).toBe(0);
    for (const [width, backs, name] of [[700, 1, fullName], [600, 1, fullName.split(/\s+/)[0]], [1280, 0, fullName]] as const) {
      await mail.page.setViewportSize({ width, height: 860 });
      await expect.poll(() => back.count()).toBe(backs);
      await expect.poll(async () => (await sender.textContent())?.trim()).toBe(name);
    }
    expect(mail.errors).toEqual([]);
  });
});
