import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { serveKitFixture } from './kit-server';
import { artifactsFolder } from '../harness/artifacts';
import { useBrowserSuite } from '../harness/browser-suite';
import { settledScreenshot } from '../harness/settled';

const ARTIFACTS = artifactsFolder('ui');

describe('UI kit fixture page in chromium', () => {
  const fixture = useBrowserSuite({ serve: serveKitFixture, browser: { viewport: { width: 1280, height: 900 } } });
  const open = (query: string) => fixture.open(`/?${query}`, 'h1');

  it.each(['light', 'dark'])('renders the kit in the %s theme', async (theme) => {
    const { page, errors } = await open(`theme=${theme}&toasts=1`);
    await page.click('#bottom');
    await page.waitForSelector('.select-list');
    // Once the chevron and the toasts have finished their transitions.
    await settledScreenshot(page, { path: `${ARTIFACTS}kit-${theme}.png`, fullPage: true });
    expect(await page.locator('.toast-card').count()).toBe(4);
    // A toast of several lines pushes the next one away instead of lying under it.
    const cards = await page.locator('.toast-card').evaluateAll((nodes) => nodes.map((node) => node.getBoundingClientRect()).map(({ top, bottom }) => ({ top, bottom })));
    for (const [index, card] of cards.entries()) {
      for (const other of cards.slice(index + 1)) expect(card.bottom <= other.top || other.bottom <= card.top).toBe(true);
    }
    // Service text stays text.
    expect(await page.locator('.toast-card i').count()).toBe(0);
    expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(theme === 'dark');
    expect(errors).toEqual([]);
  });

  it('opens a select upwards near the bottom of a scrolling panel and keeps one list open', async () => {
    const { page } = await open('theme=light');
    await page.click('#bottom');
    const bottom = page.locator('#scroll-panel [data-dropdown-id]');
    await expect.poll(() => bottom.getAttribute('data-placement')).toBe('above');
    await page.click('#folder');
    expect(await page.locator('.select-list').count()).toBe(1);
    expect(await bottom.getAttribute('data-open')).toBe('false');
  });

  it('filters a searchable select and says when nothing matches', async () => {
    const { page } = await open('theme=light&lang=de');
    expect(await page.locator('#empty-select').getAttribute('placeholder')).toBe('Option auswählen');
    await page.click('#person');
    await page.fill('#person', 'grace');
    expect(await page.locator('.select-option').allInnerTexts()).toEqual([expect.stringContaining('Grace Hopper')]);
    await page.fill('#person', 'nobody');
    expect(await page.locator('.select-empty').innerText()).toBe('Keine Treffer');
  });

  it('keeps dark rules on their components: the root keeps its own colours, the pill and an error field theirs', async () => {
    const { page } = await open('theme=dark&pill=1');
    await page.getByTestId('update-restart-pill').waitFor();
    await settledScreenshot(page, { path: `${ARTIFACTS}restart-pill-and-error-field-dark.png`, fullPage: true });
    const looks = await page.evaluate(() => {
      const style = (element: Element | null) => (element ? getComputedStyle(element) : null);
      return {
        root: style(document.documentElement)?.backgroundColor,
        pill: style(document.querySelector('.update-restart-pill'))?.backgroundColor,
        errorField: style(document.querySelector('#email'))?.backgroundColor,
        plainField: style(document.querySelector('#name'))?.backgroundColor,
      };
    });
    // A bare .dark rule gave the root the pill's fill.
    expect(looks.root).not.toBe('rgb(18, 56, 69)');
    expect(looks.pill).toBe('rgb(18, 56, 69)');
    expect(looks.errorField).toBe('rgb(58, 29, 33)');
    expect(looks.errorField).not.toBe(looks.plainField);
  });

  it('asks a question in a dialog and answers it with Escape', async () => {
    const { page } = await open('theme=dark');
    await page.click('#ask');
    await page.waitForSelector('.confirmation-panel');
    await settledScreenshot(page, { path: `${ARTIFACTS}confirmation-dark.png` });
    expect(await page.locator('.confirmation-title').innerText()).toBe('Delete "<b>Project</b>"?');
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('#answer').innerText()).toBe('Answer: false');
    await page.click('#ask');
    await page.waitForSelector('.confirmation-confirm');
    await page.click('.confirmation-confirm');
    await expect.poll(() => page.locator('#answer').innerText()).toBe('Answer: true');
  });

  /** The focused element's class and the confirmation icon's fill, once the panel has entered. */
  async function openQuestion(page: Page, button: string) {
    await page.click(button);
    await page.locator('.confirmation-panel').waitFor();
    await expect.poll(() => page.evaluate(() => document.activeElement?.className ?? '')).toMatch(/confirmation-(cancel|confirm)/);
    return {
      focused: await page.evaluate(() => (document.activeElement?.className.match(/confirmation-(cancel|confirm)/) ?? [''])[0]),
      // As sRGB channels, whatever colour space the style names it in.
      iconFill: await page.locator('.confirmation-icon').evaluate((icon) => {
        const context = document.createElement('canvas').getContext('2d') as CanvasRenderingContext2D;
        context.fillStyle = getComputedStyle(icon).backgroundColor;
        context.fillRect(0, 0, 1, 1);
        return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
      }),
    };
  }

  it.each([
    ['a danger question, Enter cancels', '#ask', 'confirmation-cancel', 'Answer: false'],
    ['a warning question, Enter confirms', '#ask-warning', 'confirmation-confirm', 'Answer: true'],
  ])('focuses the safe answer on %s; the icon circle is dark in the dark theme', async (_label, button, focused, answer) => {
    const { page } = await open('theme=dark');
    const question = await openQuestion(page, button);
    expect(question.focused).toBe(focused);
    // The light theme's pale circle (#ffe2e1) glared on the dark panel: the dark one is dim in every channel.
    expect(question.iconFill.every((channel) => channel < 120), question.iconFill.join()).toBe(true);
    // The screenshot once the panel has finished entering.
    await expect.poll(() => page.locator('.confirmation-panel').evaluate((panel) => getComputedStyle(panel).opacity)).toBe('1');
    await page.screenshot({ path: `${ARTIFACTS}confirmation-${button.slice(1)}-dark.png` });
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('#answer').innerText()).toBe(answer);
  });
});
