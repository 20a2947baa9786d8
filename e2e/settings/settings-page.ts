// The settings screen of the mail page, reached the way a bookmark would reach it.
import type { Page } from 'playwright-core';

/** Waits until the section's view is on screen. */
export const sectionShown = (page: Page, key: string) => page.locator(`[data-section-view="${key}"]`).waitFor();

/** Opens one section straight from the address bar. */
export async function openSection(page: Page, origin: string, key: string): Promise<void> {
  await page.goto(`${origin}/webmail?tool=settings&settingsSection=${key}`);
  await sectionShown(page, key);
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
