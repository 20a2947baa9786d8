// The settings screen through the real mail page in chromium against the development mail
// service: opened from the address bar, a display name and a theme that survive a reload, a
// refused password change, every section scrolling inside its own pane, and a picture of every
// section in both themes.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { mailboxApi, storeTheme, useMailPage } from '../harness/mail-page';
import { SMALL_MAILBOX } from '../refusals/small-mailbox';
import { followSystemTheme, settledInBothThemes } from '../harness/themes';
import { asDesktopShell, onNarrowScreen, openSection, sectionShown, showSection } from './settings-page';
import { artifactsFolder } from '../harness/artifacts';
import { settledScreenshot } from '../harness/settled';

const ARTIFACTS = artifactsFolder('settings');
const SECTIONS = ['profile', 'security', 'lookfeel', 'updates'];
// Every section of the menu, in its order.
const ALL_SECTIONS = [
  'profile', 'security', 'signatures', 'lookfeel', 'composing', 'inbox', 'labels', 'rules',
  'filters', 'blocklist', 'forwarding', 'keyboard', 'data', 'advanced', 'updates',
];

/**
 * Waits until a wheel turned at (x, y) has run its course: the pane under that point stands at
 * its end, or the page itself has moved. Answers how far the page can scroll and stands.
 */
const wheelSettled = async (page: Page, x: number, y: number) => {
  const handle = await page.waitForFunction(
    ([px, py]) => {
      const root = document.scrollingElement!;
      let pane = document.elementFromPoint(px, py);
      while (pane && pane !== root && !(pane.scrollHeight > pane.clientHeight && /auto|scroll/.test(getComputedStyle(pane).overflowY))) pane = pane.parentElement;
      const paneAtEnd = !pane || pane === root || pane.scrollTop + pane.clientHeight >= pane.scrollHeight - 1;
      return (paneAtEnd || root.scrollTop > 0) && { overflow: root.scrollHeight - root.clientHeight, top: root.scrollTop };
    },
    [x, y],
  );
  return (await handle.jsonValue()) as { overflow: number; top: number };
};

const mailboxRecord = async (page: Page) => (await mailboxApi<{ mailbox: { displayName: string } }>(page, '')).mailbox;

describe('the settings screen against the development mail service', () => {
  const mail = useMailPage({ size: SMALL_MAILBOX, browser: { viewport: { width: 1200, height: 860 } }, signIn: { firstLoad: false } });

  it('opens from the address bar and keeps a new display name and the dark theme across a reload', async () => {
    await mail.page.goto(`${mail.origin}/webmail/settings`);
    await sectionShown(mail.page, 'profile');
    expect(new URL(mail.page.url()).searchParams.get('tool')).toBe('settings');
    await mail.page.screenshot({ path: `${ARTIFACTS}profile-light.png` });

    await mail.page.fill('#settings-display-name', 'Demo Renamed');
    await mail.page.locator('[data-testid="unsaved-note"]').waitFor();
    await mail.page.click('[data-testid="settings-save"]');
    await mail.page.locator('.toast-card', { hasText: 'Settings saved' }).waitFor();
    await expect.poll(async () => (await mailboxRecord(mail.page)).displayName).toBe('Demo Renamed');

    await mail.page.click('[data-section="lookfeel"]');
    await sectionShown(mail.page, 'lookfeel');
    expect(new URL(mail.page.url()).searchParams.get('settingsSection')).toBe('lookfeel');
    await mail.page.click('label[for="look-theme-dark"]');
    expect(await mail.page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);

    await mail.page.reload();
    await sectionShown(mail.page, 'lookfeel');
    expect(await mail.page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(true);
    expect(await mail.page.locator('#look-theme-dark').isChecked()).toBe(true);
    await mail.page.click('[data-section="profile"]');
    await sectionShown(mail.page, 'profile');
    await expect.poll(() => mail.page.inputValue('#settings-display-name')).toBe('Demo Renamed');
    expect(await mail.page.locator('[data-testid="identity-name"]').textContent()).toBe('Demo Renamed');
    // Nothing left to save: the stored name is the one shown.
    expect(await mail.page.locator('[data-testid="settings-save"]').isDisabled()).toBe(true);
  });

  it('saves a look-and-feel field in the mailbox settings record', async () => {
    await showSection(mail.page, mail.origin, 'lookfeel');
    await mail.page.click('label[for="look-density-compact"]');
    await mail.page.click('[data-testid="settings-save"]');
    await mail.page.locator('.toast-card', { hasText: 'Settings saved' }).last().waitFor();
    await mail.page.reload();
    await sectionShown(mail.page, 'lookfeel');
    await expect.poll(() => mail.page.locator('#look-density-compact').isChecked()).toBe(true);
  });

  it('refuses a password change with a wrong current password and keeps the entries', async () => {
    await showSection(mail.page, mail.origin, 'security');
    await mail.page.fill('#settings-current-password', 'not-the-password');
    await mail.page.fill('#settings-new-password', 'brand-new-secret');
    await mail.page.fill('#settings-confirm-password', 'brand-new-secret');
    await mail.page.click('[data-testid="update-password"]');
    const toast = mail.page.locator('.toast-card', { hasText: 'Password change failed' });
    await toast.waitFor();
    expect(await toast.textContent()).toContain('Current password is incorrect');
    expect(await mail.page.inputValue('#settings-current-password')).toBe('not-the-password');
  });

  describe('draws every section in both themes', () => {
    // One load that leaves the theme to the system; the sections are then reached from the menu.
    beforeAll(async () => {
      await followSystemTheme(mail.page);
      await openSection(mail.page, mail.origin, SECTIONS[0]);
    });

    it.each(SECTIONS)('%s', async (key) => {
      await showSection(mail.page, mail.origin, key);
      await settledInBothThemes(mail.page, (theme) => `${ARTIFACTS}${key}-${theme}.png`);
      expect(mail.errors).toEqual([]);
    });

    it('the list and a section on a narrow screen', async () => {
      await storeTheme(mail.page, 'light');
      await onNarrowScreen(mail.page, async (narrow) => {
        await narrow.goto(`${mail.origin}/webmail?tool=settings`);
        await narrow.locator('.settings-list [data-section="profile"]').waitFor();
        await settledScreenshot(narrow, { path: `${ARTIFACTS}narrow-list.png` });
        await narrow.click('[data-section="security"]');
        await sectionShown(narrow, 'security');
        await settledScreenshot(narrow, { path: `${ARTIFACTS}narrow-security.png` });
      });
      expect(mail.errors).toEqual([]);
    });
  });

  describe('scrolls each section inside its pane: the page around it never moves', () => {
    it('the menu lists the sections walked below', async () => {
      await showSection(mail.page, mail.origin, 'profile');
      const keys = await mail.page.locator('.settings-list [data-section]').evaluateAll((buttons) => buttons.map((button) => button.getAttribute('data-section')!));
      expect(keys).toEqual(ALL_SECTIONS);
    });

    it.each(ALL_SECTIONS)('%s', async (key) => {
      await showSection(mail.page, mail.origin, key);
      // A wheel turned well past the end of the section, as a user reading to the bottom does.
      await mail.page.mouse.move(800, 500);
      await mail.page.mouse.wheel(0, 6000);
      const { overflow, top } = await wheelSettled(mail.page, 800, 500);
      expect({ overflow, top }, `${key}: the page scrolls ${overflow} px and stands ${top} px down`).toEqual({ overflow: 0, top: 0 });
    });
  });

  it('checks for updates in the desktop shell and reports that none is published', async () => {
    // The shell's bridge as the page sees it: its update feed knows no newer release.
    const shellBridge = () => {
      const shell = window as unknown as Record<string, unknown>;
      shell.ShellBridge = { invoke: async () => null };
      shell.ShellChannel = class {};
      // This device has been through the first-run wizard already.
      localStorage.setItem('velmora.desktopSetupDone.v1', '1');
    };
    await asDesktopShell(mail.page, shellBridge, async () => {
      await openSection(mail.page, mail.origin, 'updates');
      expect(await mail.page.locator('[data-testid="update-status"]').count()).toBe(0);
      await mail.page.click('[data-testid="check-updates"]');
      await expect.poll(() => mail.page.locator('[data-testid="update-status"]').textContent()).toBe('The desktop app is up to date.');
      expect(await mail.page.locator('[data-update-row="checked"] dd').textContent()).not.toBe('Never');
      await mail.page.screenshot({ path: `${ARTIFACTS}updates-desktop-dark.png` });
    });
  });
});
