// Frames of the message list while a quick wheel scroll runs through it, as the engine paints
// them, in headless Chromium and in the desktop shell (WebKitGTK under Xvfb), on 10,000 and
// 100,000 conversations in infinite mode. The baseline, measured in the same page and run, is
// the same rows drawn as plain elements in the same window of rows. Each round scrolls both,
// alternating; the figures are medians over the rounds with their spread (min–max).
// Targets: 95th-percentile frame interval <= 16.7 ms (or the resting clock's own 95th
// percentile where that is longer); per-row cost <= 1.5 × the plain rows.
// Each size also prints the engine's frame clock while the page rests, and the machine's load:
// a clock that itself runs slow shows there, while frames that miss a steady clock are work that
// did not fit (on a loaded machine, the plain rows' own figures show how much of it is the load).
// Run: npx tsx bench/message-list/message-list.ts   (SMOKE=1: small list, one short round,
// no targets; ENGINES=chromium or desktop for one engine; ROUNDS=n)
import { existsSync, rmSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from '../../e2e/harness/browser';
import { SHELL_BUILD_DIR, createProfile, launchDesktop, stopDesktop } from '../../e2e/harness/desktop';
import { buildFixturePage, serveBuiltPage } from '../../e2e/harness/fixture-page';
import { freePort, inspectPage } from '../../e2e/app/webkit-devtools';
import type { FrameRun } from './page/frames';

const SMOKE = process.env.SMOKE === '1';
const SIZES = SMOKE ? [300] : [10_000, 100_000];
const ROUNDS = SMOKE ? 1 : Number(process.env.ROUNDS ?? 5);
const FRAMES = SMOKE ? 20 : 180;
/** A quick wheel: five standard rows (eight table rows) a frame, 14,400 px a second. */
const STEP_PX = 240;
const FRAME_TARGET_MS = 16.7;
const ROW_RATIO_TARGET = 1.5;
const ENGINES = (process.env.ENGINES ?? 'chromium,desktop').split(',');
/** The look each engine's users see: the web build's default, and the desktop's table. */
const LOOKS: Record<string, 'standard' | 'native'> = { chromium: 'standard', desktop: 'native' };

interface Engine {
  evaluate<T>(expression: string): Promise<T>;
  close(): Promise<void>;
}

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Runs one `messageListBench` call in the page and waits for its outcome. */
async function call<T>(engine: Engine, expression: string, timeoutMs = 600_000): Promise<T> {
  await engine.evaluate(`void window.messageListBench.${expression}`);
  const until = Date.now() + timeoutMs;
  for (;;) {
    const outcome = await engine.evaluate<{ value?: T; error?: string } | null>('window.messageListBench.result');
    if (outcome?.error) throw new Error(`${expression}: ${outcome.error}`);
    if (outcome) return outcome.value as T;
    if (Date.now() > until) throw new Error(`${expression}: no outcome within ${timeoutMs} ms`);
    await sleep(100);
  }
}

async function chromium(origin: string): Promise<Engine> {
  const browser = await launchBrowser({ viewport: { width: 1280, height: 800 } });
  const page = await browser.context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => 'messageListBench' in window);
  return {
    evaluate: async (expression) => {
      if (errors.length) throw new Error(`page error: ${errors.join('; ')}`);
      return page.evaluate(expression);
    },
    close: () => browser.close(),
  };
}

async function desktop(pageDir: string): Promise<Engine> {
  const testbed = join(SHELL_BUILD_DIR, 'velmora-reader-testbed');
  if (!existsSync(testbed)) throw new Error(`${testbed} is missing: build the shell first (the Debug build, with the inspector)`);
  const profile = createProfile();
  const port = await freePort();
  const run = launchDesktop(testbed, {
    profile,
    env: { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, VELMORA_TESTBED_PAGE_DIR: pageDir },
  });
  const inspector = await inspectPage(port);
  await inspector.waitFor('window.messageListBench', 60_000);
  return {
    evaluate: (expression) => inspector.evaluate(expression),
    close: async () => {
      inspector.close();
      await stopDesktop(run);
      profile.remove();
    },
  };
}

const sorted = (values: number[]) => [...values].sort((a, b) => a - b);
const percentile = (values: number[], p: number) => sorted(values)[Math.min(values.length - 1, Math.floor(values.length * p))] ?? Number.NaN;
const median = (values: number[]) => percentile(values, 0.5);
const sum = (values: number[]) => values.reduce((total, value) => total + value, 0);
const spread = (values: number[], digits: number) => `${Math.min(...values).toFixed(digits)}–${Math.max(...values).toFixed(digits)}`;

interface RoundFigures {
  p95Interval: number;
  p95Work: number;
  perRow: number;
  mostRows: number;
}

function figures(run: FrameRun): RoundFigures {
  // The first frames settle the scroll; they are not part of the measurement.
  const intervals = run.intervals.slice(2);
  const entered = sum(run.entered);
  return {
    p95Interval: percentile(intervals, 0.95),
    p95Work: percentile(run.work, 0.95),
    perRow: entered > 0 ? sum(run.work) / entered : Number.NaN,
    mostRows: run.mostRows,
  };
}

async function measure(name: string, engine: Engine): Promise<boolean> {
  let met = true;
  for (const size of SIZES) {
    const mounted = await call<{ height: number; list: number; plain: number }>(engine, `mount(${size}, '${LOOKS[name]}')`);
    // The list ends with its footer below the rows.
    if (mounted.list < mounted.plain) throw new Error(`the list grew to ${mounted.list} px only, its rows take ${mounted.plain} px`);
    const resting = await call<number[]>(engine, `resting(${SMOKE ? 10 : 120})`);
    const rounds: Record<'list' | 'plain', RoundFigures[]> = { list: [], plain: [] };
    for (let round = 0; round < ROUNDS; round += 1) {
      // Each round starts somewhere else in the list, the same place for both.
      const from = Math.floor(((round + 1) / (ROUNDS + 1)) * (mounted.plain - FRAMES * STEP_PX - 1000));
      const order: Array<'list' | 'plain'> = round % 2 ? ['plain', 'list'] : ['list', 'plain'];
      for (const variant of order) {
        const run = await call<FrameRun>(engine, `scroll('${variant}', ${Math.max(0, from)}, ${FRAMES}, ${STEP_PX})`);
        rounds[variant].push(figures(run));
      }
    }
    const list = rounds.list;
    const plain = rounds.plain;
    const ratios = list.map((figure, index) => figure.perRow / plain[index].perRow);
    const p95 = median(list.map((figure) => figure.p95Interval));
    const ratio = median(ratios);
    const most = Math.max(...list.map((figure) => figure.mostRows));
    console.log(`${name}, ${size.toLocaleString('en')} rows (${LOOKS[name]} look, row ${mounted.height} px, ${STEP_PX} px a frame, ${ROUNDS} rounds of ${FRAMES} frames):`);
    console.log(`  frame clock at rest: ${median(resting).toFixed(1)} ms median, ${percentile(resting, 0.95).toFixed(1)} ms 95th percentile; load average ${loadavg()[0].toFixed(1)} on this machine`);
    // No frame comes sooner than the clock's own tick: a 60 Hz clock that jitters to 16.8 ms at
    // rest has met the target when scrolling frames keep that pace.
    const budget = Math.max(FRAME_TARGET_MS, Number(percentile(resting, 0.95).toFixed(1)));
    console.log(`  frame interval, 95th percentile: list ${p95.toFixed(1)} ms (${spread(list.map((f) => f.p95Interval), 1)}), plain ${median(plain.map((f) => f.p95Interval)).toFixed(1)} ms (${spread(plain.map((f) => f.p95Interval), 1)})  target <= ${FRAME_TARGET_MS}${budget > FRAME_TARGET_MS ? ` (the resting clock's ${budget})` : ''}`);
    console.log(`  work per frame, 95th percentile: list ${median(list.map((f) => f.p95Work)).toFixed(2)} ms, plain ${median(plain.map((f) => f.p95Work)).toFixed(2)} ms`);
    console.log(`  per row entering the window: list ${(median(list.map((f) => f.perRow)) * 1000).toFixed(0)} µs, plain ${(median(plain.map((f) => f.perRow)) * 1000).toFixed(0)} µs`);
    console.log(`  per-row cost / plain rows: ${ratio.toFixed(2)} (${spread(ratios, 2)})  target <= ${ROW_RATIO_TARGET}`);
    console.log(`  most row elements on the page: ${most}`);
    if (most >= 100) met = false;
    if (!SMOKE && (p95 > budget || ratio > ROW_RATIO_TARGET)) met = false;
  }
  return met;
}

async function main(): Promise<void> {
  const pageDir = await buildFixturePage(fileURLToPath(new URL('./page', import.meta.url)));
  const server = await serveBuiltPage(pageDir);
  let met = true;
  try {
    for (const name of ENGINES) {
      const engine = name === 'desktop' ? await desktop(pageDir) : await chromium(server.origin);
      try {
        met = (await measure(name, engine)) && met;
      } finally {
        await engine.close();
      }
    }
  } finally {
    await server.close();
    rmSync(pageDir, { recursive: true, force: true });
  }
  console.log(SMOKE ? 'smoke run: the bench ran through (no targets checked)' : `targets ${met ? 'met' : 'NOT met'}`);
  // A smoke run fails only when the bench cannot run; timings never fail the test command.
  if (SMOKE && !met) process.exitCode = 1;
}

main().catch((failure: unknown) => {
  console.error(failure);
  process.exitCode = 1;
});
