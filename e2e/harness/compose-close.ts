// Closing compose windows a suite is done with: a window holding unsaved text asks first, and
// the suite answers that it may go.
import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';

/** Closes the window with its X, agreeing to lose unsaved text when it asks. */
export async function closeComposeWindow(page: Page, win: Locator): Promise<void> {
  const id = await win.getAttribute('data-compose-id');
  await win.locator('.compose-close').click();
  const ask = page.locator('.confirmation-panel', { hasText: 'Close without saving?' });
  const stillOpen = page.locator(`.compose-window[data-compose-id="${id}"]:not(.compose-leave-active)`);
  await expect.poll(async () => (await ask.isVisible()) || (await stillOpen.count()) === 0, { timeout: 10_000 }).toBe(true);
  if (await ask.isVisible()) await ask.locator('button', { hasText: 'Close without saving' }).click();
  // The answer arrives once the dialog has faded out; the window then slides away.
  await expect.poll(() => stillOpen.count(), { timeout: 10_000 }).toBe(0);
}

/** Closes every open window and waits until they have left the page. */
export async function closeAllComposeWindows(page: Page): Promise<void> {
  // A window on its way out still counts for a moment: only the others are closed.
  const open = page.locator('.compose-window:not(.compose-leave-active)');
  while ((await open.count()) > 0) await closeComposeWindow(page, open.first());
  await expect.poll(() => page.locator('.compose-window').count(), { timeout: 10_000 }).toBe(0);
}
