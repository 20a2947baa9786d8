// The mail body pipeline (sanitise, block remote content, theme) in headless Chromium,
// against DOMPurify alone on the same input, measured in the same run, for both renderings:
// inline (the shadow root's tree) and frame (the whole document, serialised for the frame).
// Prints:
//   - pipeline / DOMPurify for a newsletter and for hostile markup (target: at most 1.5 for
//     each rendering), each the median over rounds of the ratio within one round (two
//     warm-up rounds first), with half the spread between its quartiles;
//   - time per byte at 1 MB and 5 MB relative to 100 KB (linear growth keeps these near 1).
// Run: npx tsx bench/body-pipeline/body-pipeline.ts   (SMOKE=1: small inputs, one round, no warm-up)
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { CHROMIUM_FLAGS, launchBrowser } from '../../e2e/harness/browser';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const OUT_DIR = join(ROOT, 'build', 'bench-body-pipeline');
const SMOKE = process.env.SMOKE === '1';
const SIZES = SMOKE
  ? [
      { label: '100 KB', bytes: 100_000, rounds: 1 },
      { label: '1 MB', bytes: 200_000, rounds: 1 },
    ]
  : [
      { label: '100 KB', bytes: 100_000, rounds: 31 },
      { label: '1 MB', bytes: 1_000_000, rounds: 11 },
      { label: '5 MB', bytes: 5_000_000, rounds: 7 },
    ];
const KINDS = ['newsletter', 'hostile'] as const;
// Runs before the timed rounds, so the engine's compiled code is warm; a smoke run only needs
// to get through the pipeline.
const WARM_UPS = SMOKE ? 0 : 2;

type Contender = 'purify' | 'inline' | 'frame';
interface Result {
  bytes: number;
  median: Record<Contender, number>;
  ratio: Record<Contender, number>;
  spread: Record<Contender, number>;
}

async function main(): Promise<void> {
  await build({
    configFile: false,
    logLevel: 'warn',
    root: join(ROOT, 'bench/body-pipeline/page'),
    resolve: { alias: { '@': join(ROOT, 'web') } },
    build: { outDir: OUT_DIR, emptyOutDir: true, target: 'es2022' },
  });
  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = normalize(join(OUT_DIR, path === '/' ? 'index.html' : path));
    try {
      if (!file.startsWith(OUT_DIR)) throw new Error('outside');
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': extname(file) === '.js' ? 'text/javascript' : 'text/html' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('no port');
  // A collection before every timed run keeps one contender's garbage out of the next one's time.
  const browser = await launchBrowser({ args: [...CHROMIUM_FLAGS, '--js-flags=--expose-gc'] });
  try {
    const page = await browser.context.newPage();
    // Remote addresses in the inputs must not leave the machine: nothing is drawn, but be sure.
    await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
    await page.goto(`http://127.0.0.1:${address.port}/`);
    await page.waitForFunction(() => Boolean(window.bench));

    const results: Record<string, Record<string, Result>> = {};
    for (const kind of KINDS) {
      results[kind] = {};
      for (const size of SIZES) {
        results[kind][size.label] = await page.evaluate(
          ({ kind, bytes, rounds, warmUps }) => window.bench.run(kind, bytes, rounds, warmUps),
          { kind, bytes: size.bytes, rounds: size.rounds, warmUps: WARM_UPS },
        );
      }
    }

    const fmt = (n: number) => n.toFixed(2);
    const withSpread = (r: Result, c: Contender) => `${fmt(r.ratio[c])} ±${fmt(r.spread[c] / 2)}`;
    console.log('Body pipeline against DOMPurify alone (same input, ratio taken in each round, median of rounds; target ≤ 1.50 for both)');
    console.log('input        size     purify ms   inline/purify   frame/purify');
    for (const kind of KINDS) {
      for (const size of SIZES) {
        const r = results[kind][size.label];
        console.log(
          `${kind.padEnd(12)} ${size.label.padEnd(8)} ${r.median.purify.toFixed(1).padStart(9)}   ${withSpread(r, 'inline').padStart(13)}   ${withSpread(r, 'frame').padStart(12)}`,
        );
      }
    }
    console.log('\nGrowth: time per byte relative to 100 KB (medians; linear ≈ 1.00)');
    console.log('input        size     inline   frame    purify');
    for (const kind of KINDS) {
      const base = results[kind]['100 KB'];
      for (const size of SIZES.slice(1)) {
        const r = results[kind][size.label];
        const growth = (c: Contender) => fmt(r.median[c] / r.bytes / (base.median[c] / base.bytes)).padStart(6);
        console.log(`${kind.padEnd(12)} ${size.label.padEnd(8)} ${growth('inline')}   ${growth('frame')}   ${growth('purify')}`);
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
