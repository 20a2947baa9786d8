// Pictures of one loaded screen in both colour themes. Left to the system, the client follows
// the system's colour scheme as it changes, with no reload, so a screen loaded once gives both
// pictures (and each second picture shows the live switch at work).
import type { Page } from 'playwright-core';
import { storeTheme } from './mail-page';
import { settledScreenshot } from './settled';

export const THEMES = ['light', 'dark'] as const;
export type Theme = (typeof THEMES)[number];

/** Leaves the theme to the system from the page's next load on, the system being light for now. */
export async function followSystemTheme(page: Page): Promise<void> {
  await storeTheme(page, 'system');
  await page.emulateMedia({ colorScheme: 'light' });
}

/** Switches the system's colour scheme and waits until the page has followed it. */
export async function switchSystemTheme(page: Page, theme: Theme): Promise<void> {
  const following = await page.evaluate(() => (localStorage.getItem('velmora.theme') ?? 'system') === 'system');
  if (!following) throw new Error('the page keeps a stored theme: call followSystemTheme before loading it');
  await page.emulateMedia({ colorScheme: theme });
  await page.waitForFunction((dark) => document.documentElement.classList.contains('dark') === dark, theme === 'dark');
}

/**
 * For each theme in turn, switches the page to it and runs `draw` (settled screenshots,
 * steps that open what the pictures show); ends back in light.
 */
export async function inBothThemes(page: Page, draw: (theme: Theme) => Promise<void>): Promise<void> {
  try {
    for (const theme of THEMES) {
      await switchSystemTheme(page, theme);
      await draw(theme);
    }
  } finally {
    await page.emulateMedia({ colorScheme: 'light' });
  }
}

/** A settled screenshot of the page as it stands in each theme, to `path(theme)`. */
export function settledInBothThemes(page: Page, path: (theme: Theme) => string, options: Parameters<Page['screenshot']>[0] = {}): Promise<void> {
  return inBothThemes(page, (theme) => settledScreenshot(page, { ...options, path: path(theme) }));
}
