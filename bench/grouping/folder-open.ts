// Opening a folder of 10,000 messages from the offline copy in headless Chromium, to the first
// rows drawn (read, conversation grouping, list rendering), against the same folder's IndexedDB
// read alone, measured in the same run, through the workspace's own layout and message list.
// Prints the median ratio of the rounds with their spread (target: at most 1.5).
// Run: npx tsx bench/grouping/folder-open.ts   (SMOKE=1: a small folder, one round, no target)
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { build } from 'vite';
import { velmoraI18n } from '../../web/i18n/build/vite-plugin';
import { launchBrowser } from '../../e2e/harness/browser';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const OUT_DIR = join(ROOT, 'build', 'bench-folder-open');
const SMOKE = process.env.SMOKE === '1';
const MESSAGES = SMOKE ? 200 : 10_000;
const ROUNDS = SMOKE ? 1 : Number(process.env.ROUNDS ?? 7);
const TARGET = 1.5;

interface Round {
  read: number;
  open: number;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;

async function main(): Promise<void> {
  await build({
    configFile: false,
    logLevel: 'warn',
    root: join(ROOT, 'bench/grouping/page'),
    resolve: { alias: { '@': join(ROOT, 'web') } },
    plugins: [vue(), velmoraI18n()],
    define: {
      __VELMORA_API_ORIGIN__: JSON.stringify('http://127.0.0.1:1'),
      __VELMORA_FONT_STYLE_HOST__: JSON.stringify('fonts.invalid'),
      __VELMORA_APP_VERSION__: JSON.stringify('0.0.0'),
      __VELMORA_BUILD_TIME__: JSON.stringify('2026-01-01T00:00:00.000Z'),
    },
    build: { outDir: OUT_DIR, emptyOutDir: true, target: 'es2022' },
  });
  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = normalize(join(OUT_DIR, path === '/' ? 'index.html' : path));
    try {
      if (!file.startsWith(OUT_DIR)) throw new Error('outside');
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': extname(file) === '.js' ? 'text/javascript' : extname(file) === '.css' ? 'text/css' : 'text/html' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await launchBrowser({ viewport: { width: 1200, height: 900 } });
  try {
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`http://127.0.0.1:${(server.address() as AddressInfo).port}/`);
    await page.waitForFunction(() => 'runFolderOpenBench' in window);
    const rounds = await page.evaluate(
      ([count, times]) => (window as unknown as { runFolderOpenBench(c: number, r: number): Promise<Round[]> }).runFolderOpenBench(count, times),
      [MESSAGES, ROUNDS] as const,
    );
    if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);
    const ratios = rounds.map((round) => round.open / round.read);
    const ratio = median(ratios);
    const spread = `${Math.min(...ratios).toFixed(2)}–${Math.max(...ratios).toFixed(2)}`;
    console.log(`opening a folder of ${MESSAGES.toLocaleString('en')} messages from the offline copy, median of ${ROUNDS} rounds:`);
    console.log(`  IndexedDB read alone: ${median(rounds.map((round) => round.read)).toFixed(1)} ms; read, grouping and first rows drawn: ${median(rounds.map((round) => round.open)).toFixed(1)} ms`);
    console.log(`  first rows drawn / IndexedDB read alone: ${ratio.toFixed(2)} (${spread})${SMOKE ? '' : `  target <= ${TARGET}: ${ratio <= TARGET ? 'met' : 'NOT met'}`}`);
  } finally {
    await browser.close();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  }
}

main().catch((failure: unknown) => {
  console.error(failure);
  process.exitCode = 1;
});
