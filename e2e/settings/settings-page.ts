// The settings screen of the mail page, reached the way a bookmark would reach it.
import type { Page } from 'playwright-core';

/** Waits until the section's view is on screen. */
export const sectionShown = (page: Page, key: string, wait: { timeout?: number } = {}) => page.locator(`[data-section-view="${key}"]`).waitFor(wait);

/** Opens one section straight from the address bar; `timeout` for each wait (a suite's first load takes a while on a busy machine). */
export async function openSection(page: Page, origin: string, key: string, wait: { timeout?: number } = {}): Promise<void> {
  await page.goto(`${origin}/webmail?tool=settings&settingsSection=${key}`, wait);
  await sectionShown(page, key, wait);
}

/**
 * Shows one section: from the settings menu when it is on screen, as a user moves between
 * sections, or else straight from the address bar.
 */
export async function showSection(page: Page, origin: string, key: string): Promise<void> {
  const entry = page.locator(`.settings-list [data-section="${key}"]`);
  if (!(await entry.isVisible())) return openSection(page, origin, key);
  await entry.click();
  await sectionShown(page, key);
}

/**
 * Shows a section as the menu opens it anew, so that it reads its own records again: when it is
 * the one on screen already, by way of a section that reads none of its own.
 */
export async function reopenSection(page: Page, origin: string, key: string): Promise<void> {
  if (await page.locator(`[data-shown-section="${key}"]`).count()) await showSection(page, origin, key === 'keyboard' ? 'lookfeel' : 'keyboard');
  await showSection(page, origin, key);
}

/**
 * The suite's tab at a phone's width for `use`, put back to its own size afterwards whatever
 * happens. The same tab rather than a second one: a new tab starts a renderer of its own, which
 * costs more than the page's load on a busy machine.
 */
export async function onNarrowScreen(page: Page, use: (page: Page) => Promise<void>): Promise<void> {
  const size = page.viewportSize();
  try {
    await page.setViewportSize({ width: 390, height: 800 });
    await use(page);
  } finally {
    if (size) await page.setViewportSize(size);
  }
}

/**
 * Runs `use` with the suite's tab as the desktop shell's window: `shell` runs before each load of
 * the page until `use` ends (the shell's bridge as the page sees it). The same tab rather than a
 * new one, for the renderer a new tab starts. Afterwards the tab shows a static file of the same
 * origin (its storage within reach, no client started), so that no later step acts on the
 * stand-in shell's page: the next test loads a page of its own.
 */
export async function asDesktopShell(page: Page, shell: () => void, use: () => Promise<void>): Promise<void> {
  const script = await page.addInitScript(shell);
  try {
    await use();
  } finally {
    await script.dispose();
    await page.goto(new URL('/velmora-mail-icon.svg', page.url()).href);
  }
}
