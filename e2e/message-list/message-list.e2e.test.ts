import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serveMessageListFixture } from './harness';
import { artifactsFolder } from '../harness/artifacts';
import { useBrowserSuite } from '../harness/browser-suite';

const ARTIFACTS = artifactsFolder('message-list');

describe('message list in chromium', () => {
  const fixture = useBrowserSuite({ serve: serveMessageListFixture, browser: { viewport: { width: 1200, height: 760 } } });

  async function open(query: string): Promise<{ page: Page; errors: string[]; log: () => Promise<string[]> }> {
    const { page, errors } = await fixture.open(`/?${query}`, '.mail-message-list');
    const log = async () => ((await page.locator('#log').textContent()) ?? '').split('\n').filter(Boolean);
    return { page, errors, log };
  }

  const looks = [
    ['classic', 'table'],
    ['modern', 'cards'],
    ['standard', 'standard'],
  ] as const;
  const cases = looks.flatMap(([layout, look]) => (['light', 'dark'] as const).map((theme) => [layout, look, theme] as const));

  it.each(cases)('shows the %s layout as %s rows in the %s theme', async (layout, look, theme) => {
    const { page, errors } = await open(`look=${layout}&theme=${theme}&select=m2-0&open=m4-0`);
    await page.waitForSelector(`.message-row-${look}`);
    await page.locator('.message-row').nth(5).hover();
    await page.screenshot({ path: `${ARTIFACTS}${layout}-${theme}.png` });
    const rows = await page.locator('.message-row').count();
    expect(rows).toBeGreaterThan(10);
    expect(rows).toBeLessThan(60);
    expect(errors).toEqual([]);
  });

  it('shows the phone row below 768 px', async () => {
    const { page } = await fixture.newPage();
    await page.setViewportSize({ width: 390, height: 760 });
    await page.goto(`${fixture.origin}/?look=standard&folder=trash`);
    await page.waitForSelector('.message-row-phone');
    expect(await page.locator('.list-banner').innerText()).toContain('Auto-deleted after 30 days');
    await page.screenshot({ path: `${ARTIFACTS}phone-trash.png` });
    await page.close();
  });

  it('resizes, reorders and sorts the classic columns with a real pointer, keeping them after a reload', async () => {
    const { page, errors } = await open('look=classic');
    const grab = page.locator('.classic-head-cell[data-column="correspondents"] .classic-resize-grab');
    const box = (await grab.boundingBox())!;
    const widthBefore = (await page.locator('.classic-head-cell[data-column="correspondents"]').boundingBox())!.width;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 - 80, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    const widthAfter = (await page.locator('.classic-head-cell[data-column="correspondents"]').boundingBox())!.width;
    expect(Math.round(widthAfter - widthBefore)).toBe(80);

    await page.dragAndDrop('.classic-head-cell[data-column="date"] .classic-sort', '.classic-head-cell[data-column="subject"]');
    // Every row cell stands under its head, after a resize and a reorder.
    const spans = (selector: string) =>
      page.locator(selector).evaluateAll((cells) =>
        Object.fromEntries(cells.map((cell) => [cell.getAttribute('data-column'), [Math.round(cell.getBoundingClientRect().left), Math.round(cell.getBoundingClientRect().width)]])),
      );
    expect(await spans('.message-row >> nth=0 >> [role="gridcell"][data-column]')).toEqual(await spans('.classic-head-cell'));
    await page.click('.classic-head-cell[data-column="subject"] .classic-sort');
    const subjects = await page.locator('.message-cell-subject').allInnerTexts();
    expect(subjects.slice(0, 3).every((text) => /contract draft v3/i.test(text))).toBe(true);

    // The rows are what matter; the load event also waits for every image and font.
    await page.reload({ waitUntil: 'domcontentloaded' });
    await page.waitForSelector('.classic-head-cell');
    const heads = await page.locator('.classic-head-cell').evaluateAll((cells) => cells.map((cell) => cell.getAttribute('data-column')));
    expect(heads).toEqual(['date', 'subject', 'correspondents']);
    expect(await page.locator('.classic-head-cell[data-column="subject"]').getAttribute('aria-sort')).toBe('ascending');
    await page.screenshot({ path: `${ARTIFACTS}classic-rearranged.png` });
    expect(errors).toEqual([]);
    await page.evaluate(() => localStorage.clear());
  });

  it('selects a range with Shift, archives the whole conversations and reaches rows by keyboard', async () => {
    const { page, errors, log } = await open('look=standard');
    await page.locator('.message-row').nth(0).locator('.message-row-checkbox').click();
    await page.locator('.message-row').nth(2).locator('.message-row-checkbox').click({ modifiers: ['Shift'] });
    await page.click('.list-bulk[data-action="archive"]');
    const entries = await log();
    expect(entries).toContain('select-range [["m0-0","m1-0","m2-0"]]');
    // Row 1 is a conversation of three: all of its messages go.
    expect(entries.at(-1)).toBe('bulk-action ["archive",["m0-0","m1-0","m1-1","m1-2","m2-0"]]');

    await page.locator('.list-select-all').uncheck().catch(() => undefined);
    await page.locator('.message-row').nth(0).focus();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Delete');
    expect((await log()).at(-1)).toBe('quick-action ["delete","m1-0",["m1-0","m1-1","m1-2"]]');
    expect(errors).toEqual([]);
  });
});
