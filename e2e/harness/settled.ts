// Conditions a screenshot waits for instead of a fixed pause: a pause long enough on an idle
// machine is too short on a busy one, and too long everywhere else.
import type { Page } from 'playwright-core';

/**
 * Waits until the page's fonts have loaded and no transition or finite animation is running
 * (a sweeping progress bar runs forever and is left alone), then for two painted frames.
 */
export async function screenSettled(page: Page): Promise<void> {
  await page.waitForFunction(
    () =>
      document.fonts.status === 'loaded' &&
      document.getAnimations().every((animation) => animation.playState !== 'running' || animation.effect?.getTiming().iterations === Infinity),
  );
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/** `page.screenshot` once the screen has settled. */
export async function settledScreenshot(page: Page, options: Parameters<Page['screenshot']>[0]): Promise<void> {
  await screenSettled(page);
  await page.screenshot(options);
}

/**
 * `page.screenshot` of the screen as it ends up: two frames first, so that what was just put on
 * screen has begun its entering transition, then every transition and finite animation is run
 * to its end for the picture. For screens that never stand still (the undo toast's bar moves
 * every tenth of a second), where waiting for a still screen would wait as long as the toast.
 */
export async function endStateScreenshot(page: Page, options: Parameters<Page['screenshot']>[0]): Promise<void> {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.screenshot({ ...options, animations: 'disabled' });
}
