import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { buildAndServeFixture } from './harness';
import { artifactsFolder } from '../harness/artifacts';
import { useBrowserSuite } from '../harness/browser-suite';

const ARTIFACTS = artifactsFolder('list');

describe('search controls and triage pickers in chromium', () => {
  const fixture = useBrowserSuite({ serve: buildAndServeFixture, browser: { viewport: { width: 1100, height: 820 } } });

  async function open(query: string): Promise<{ page: Page; errors: string[]; log: () => Promise<string[]> }> {
    const { page, errors } = await fixture.open(`/?${query}`, 'h1');
    const log = async () => (await page.locator('#log').innerText()).split('\n').filter(Boolean);
    return { page, errors, log };
  }

  it.each(['light', 'dark'])('shows the pickers in the %s theme', async (theme) => {
    const { page, errors } = await open(`theme=${theme}`);
    await page.click('#star .multi-star-button', { button: 'right' });
    await page.waitForSelector('.multi-star-grid');
    await page.screenshot({ path: `${ARTIFACTS}pickers-${theme}.png`, fullPage: true });
    expect(await page.locator('.search-chip').count()).toBe(4);
    expect(await page.locator('.snooze-preset').count()).toBe(5);
    expect(await page.locator('.label-picker-row').count()).toBe(4);
    expect(errors).toEqual([]);
  });

  it.each(['light', 'dark'])('shows the advanced search in the %s theme', async (theme) => {
    const { page, errors } = await open(`theme=${theme}&view=advanced&q=label:news`);
    await page.waitForSelector('.advanced-search');
    expect(await page.inputValue('#adv-has')).toBe('label:news');
    await page.fill('#adv-from', 'Ann Lee');
    await page.screenshot({ path: `${ARTIFACTS}advanced-search-${theme}.png` });
    expect(errors).toEqual([]);
  });

  it('builds a query from every kind of field and shows it as chips', async () => {
    const { page, log } = await open('view=advanced&q=');
    await page.fill('#adv-from', 'Ann Lee');
    await page.fill('#adv-not', 'spam ads');
    await page.click('#adv-size-op');
    await page.click('.select-option:has-text("less than")');
    await page.fill('#adv-size', '5');
    await page.click('#adv-size-unit');
    await page.click('.select-option:has-text("KB")');
    await page.click('#adv-date-within');
    await page.click('.select-option:has-text("2 weeks")');
    await page.fill('#adv-date-anchor', '2026-03-10');
    await page.click('#adv-search-in');
    await page.click('.select-option:has-text("Sent")');
    await page.click('label[for="adv-has-attachment"]');
    await page.press('#adv-subject', 'Enter');
    await page.waitForSelector('.advanced-search', { state: 'detached' });
    const built = 'from:"Ann Lee" -spam -ads smaller:5K after:2026/02/24 before:2026/03/24 in:sent has:attachment';
    expect(await log()).toEqual([`search ${JSON.stringify([built])}`]);
    expect(await page.inputValue('#search input')).toBe(built);
    expect(await page.locator('.search-chip-edit').allTextContents()).toEqual([
      'from:Ann Lee',
      'smaller:5K',
      'after:2026/02/24',
      'before:2026/03/24',
      'in:sent',
      'has:attachment',
      '-spam',
      '-ads',
    ]);
  });

  it('removes a chip, clears with Escape and reopens the advanced search without a second folder term', async () => {
    const { page, log } = await open('q=from:bob%20has:attachment%20in:anywhere');
    await page.locator('.search-chip', { hasText: 'attachment' }).locator('.search-chip-remove').click();
    expect(await page.inputValue('#search input')).toBe('from:bob in:anywhere');
    await page.click('.search-field-advanced');
    await page.click('.advanced-search-submit');
    expect(await log()).toEqual([`search ${JSON.stringify(['from:bob in:anywhere'])}`]);
    await page.focus('#search input');
    await page.keyboard.press('Escape');
    expect(await page.inputValue('#search input')).toBe('');
    expect(await page.evaluate(() => document.activeElement?.closest('#search') !== null)).toBe(true);
    expect(await page.locator('.search-chips').count()).toBe(0);
  });

  it('cycles the star, picks from its grid and snoozes and labels from the pickers', async () => {
    const { page, log } = await open('');
    await page.click('#star .multi-star-button');
    await page.click('#star .multi-star-button', { modifiers: ['Shift'] });
    await page.click('#star .multi-star-button', { button: 'right' });
    await page.click('.multi-star-grid [data-variant="blue-info"]');
    expect(await page.locator('.multi-star-grid').count()).toBe(0);
    expect(await page.getAttribute('#star .multi-star-button', 'title')).toBe('Blue arrow');

    await page.click('[data-preset="tomorrow"]');
    await page.click('#label-pick-work');
    await page.click('label[for="label-pick-news"]');
    await page.fill('.label-picker-filter', 'Travel plans');
    await page.click('.label-picker-create');
    await page.click('.label-picker-apply');

    const tomorrow = await page.evaluate(() => {
      const now = new Date();
      return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, 8).toISOString();
    });
    expect(await log()).toEqual([
      'star ["red-bang"]',
      'star ["yellow-star"]',
      'star ["blue-info"]',
      `snooze ${JSON.stringify([tomorrow])}`,
      'apply [["news","travel-plans"]]',
      'remove [["work"]]',
    ]);
    expect(await page.locator('.snooze-picker, .label-picker').count()).toBe(0);
  });

  describe('touch gestures', () => {
    // The outer suite's page server, in a browser with touch input; the outer suite closes the server.
    const touch = useBrowserSuite({
      serve: async () => ({ origin: fixture.origin, close: async () => {} }),
      browser: { viewport: { width: 800, height: 600 }, hasTouch: true },
    });

    /** One finger from a point along a straight path, through the engine's own touch input. */
    async function drag(page: Page, from: { x: number; y: number }, by: { x: number; y: number }, options: { shot?: string } = {}) {
      const cdp = await page.context().newCDPSession(page);
      const at = (step: number, steps: number) => ({ x: from.x + (by.x * step) / steps, y: from.y + (by.y * step) / steps });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [from] });
      const steps = 12;
      for (let step = 1; step <= steps; step += 1) {
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [at(step, steps)] });
      }
      await page.waitForTimeout(50);
      if (options.shot) await page.screenshot({ path: options.shot });
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await cdp.detach();
    }

    async function openGestures(theme: string) {
      const { page } = await touch.open(`/?view=gestures&theme=${theme}&q=`, '#swipe');
      const log = async () => (await page.locator('#log').innerText()).split('\n').filter(Boolean);
      return { page, log };
    }

    it.each(['light', 'dark'])('swipes a row past the threshold, and not short of it (%s)', async (theme) => {
      const { page, log } = await openGestures(theme);
      const box = (await page.locator('#swipe').boundingBox())!;
      const middle = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      await drag(page, middle, { x: box.width * 0.3, y: 0 });
      await drag(page, middle, { x: -box.width * 0.45, y: 0 }, { shot: `${ARTIFACTS}swipe-${theme}.png` });
      await expect.poll(log).toEqual(['swipe-left []']);
      // A mostly vertical drag never swipes.
      await drag(page, middle, { x: 60, y: 90 });
      await page.waitForTimeout(500);
      expect(await log()).toEqual(['swipe-left []']);
    });

    it('pulls the list to refresh from its top only', async () => {
      const { page, log } = await openGestures('light');
      const box = (await page.locator('#pull-list').boundingBox())!;
      const top = { x: box.x + box.width / 2, y: box.y + 20 };
      await drag(page, top, { x: 0, y: 40 });
      await page.waitForTimeout(300);
      expect(await log()).toEqual([]);
      await drag(page, top, { x: 0, y: 172 }, { shot: `${ARTIFACTS}pull-light.png` });
      await expect.poll(log).toEqual(['refresh []']);
      await expect.poll(() => page.locator('.pull-to-refresh').isVisible()).toBe(false);
    });
  });
});
