// The message list with 10,000 rows in infinite mode, in headless Chromium. Grows the list to
// all rows, then scrolls through it and measures each scroll step (handler, render and layout)
// and the number of row elements on the page. The baseline, measured in the same run, is the
// render and layout of the same 10,000 rows without a window. Prints the ratios (target: the
// scroll step well under 1 % of the full render and under one 16 ms frame; rows under 100).
// Run: npx tsx bench/message-list/message-list.ts
import { launchBrowser } from '../../e2e/harness/browser';
import { serveMessageListFixture } from '../../e2e/message-list/harness';

const ROWS = 10_000;
const ROUNDS = Number(process.env.ROUNDS ?? 3);
const FRAME_BUDGET_MS = 16;

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;
const percentile = (values: number[], p: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))] as number;

async function main(): Promise<void> {
  const server = await serveMessageListFixture();
  const browser = await launchBrowser({ viewport: { width: 1200, height: 800 } });
  try {
    const fullRenders: number[] = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const page = await browser.context.newPage();
      const started = Date.now();
      await page.goto(`${server.origin}/?mode=full&rows=${ROWS}`, { timeout: 300_000 });
      await page.waitForSelector('.full-render .message-row');
      // Layout of the whole list, as the first paint needs it.
      await page.evaluate(() => document.querySelector('.full-render')!.scrollHeight);
      fullRenders.push(Date.now() - started);
      await page.close();
    }

    const page = await browser.context.newPage();
    await page.goto(`${server.origin}/?look=standard&infinite=1&rows=${ROWS}`);
    await page.waitForSelector('.message-row');
    const result = await page.evaluate(async () => {
      const scroller = document.querySelector<HTMLElement>('.list-scroller')!;
      // Grow to every row: each scroll near the end shows one page more.
      let height = -1;
      while (scroller.scrollHeight !== height) {
        height = scroller.scrollHeight;
        scroller.scrollTop = scroller.scrollHeight;
        scroller.dispatchEvent(new Event('scroll'));
        await new Promise<void>((done) => setTimeout(done, 0));
      }
      const steps: number[] = [];
      let most = 0;
      for (let top = 0; top < scroller.scrollHeight - scroller.clientHeight; top += 480) {
        const start = performance.now();
        scroller.scrollTop = top;
        scroller.dispatchEvent(new Event('scroll'));
        await Promise.resolve();
        await Promise.resolve();
        void scroller.querySelector('.message-row:last-child')?.getBoundingClientRect();
        steps.push(performance.now() - start);
        most = Math.max(most, scroller.querySelectorAll('.message-row').length);
        await new Promise<void>((done) => setTimeout(done, 0));
      }
      return { steps, most, scrollHeight: scroller.scrollHeight };
    });
    await page.close();

    const full = median(fullRenders);
    const step = median(result.steps);
    const worst = percentile(result.steps, 0.95);
    console.log(`rows in the list: ${ROWS}; list height ${result.scrollHeight} px; scroll steps: ${result.steps.length}`);
    console.log(`most row elements on the page while scrolling: ${result.most} (limit 100)`);
    console.log(`scroll step / full render of the same rows: median ${(step / full).toFixed(5)}, 95th percentile ${(worst / full).toFixed(5)}`);
    console.log(`scroll step / 16 ms frame: median ${(step / FRAME_BUDGET_MS).toFixed(3)}, 95th percentile ${(worst / FRAME_BUDGET_MS).toFixed(3)}`);
    if (result.most >= 100 || worst >= FRAME_BUDGET_MS) process.exitCode = 1;
  } finally {
    await browser.close();
    await server.close();
  }
}

void main();
