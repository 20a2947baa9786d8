// The mail body pipeline (sanitise, block remote content, theme) in headless Chromium,
// against DOMPurify alone on the same input, measured in the same run. Prints:
//   - pipeline / DOMPurify for a newsletter and for hostile markup (target: at most 1.5);
//   - time per byte at 1 MB and 5 MB relative to 100 KB (linear growth keeps these near 1).
// Frame preparation (text only, no DOM) is printed beside it against the same baseline.
// Run: npx tsx bench/body-pipeline/body-pipeline.ts
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { launchBrowser } from '../../e2e/harness/browser';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const OUT_DIR = join(ROOT, 'build', 'bench-body-pipeline');
const SIZES = [
  { label: '100 KB', bytes: 100_000, iterations: 21 },
  { label: '1 MB', bytes: 1_000_000, iterations: 9 },
  { label: '5 MB', bytes: 5_000_000, iterations: 5 },
];
const KINDS = ['newsletter', 'hostile'] as const;

interface Result {
  bytes: number;
  purify: number;
  inline: number;
  frame: number;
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
  const browser = await launchBrowser({ args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--js-flags=--expose-gc'] });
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
        results[kind][size.label] = await page.evaluate(({ kind, bytes, iterations }) => window.bench.run(kind, bytes, iterations), {
          kind,
          bytes: size.bytes,
          iterations: size.iterations,
        });
      }
    }

    const fmt = (n: number) => n.toFixed(2);
    console.log('Body pipeline against DOMPurify alone (same input, same run; target inline ≤ 1.50)');
    console.log('input        size     inline/purify  frame/purify');
    for (const kind of KINDS) {
      for (const size of SIZES) {
        const r = results[kind][size.label];
        console.log(`${kind.padEnd(12)} ${size.label.padEnd(8)} ${fmt(r.inline / r.purify).padStart(13)}  ${fmt(r.frame / r.purify).padStart(12)}`);
      }
    }
    console.log('\nGrowth: time per byte relative to 100 KB (linear ≈ 1.00)');
    console.log('input        size     inline   frame    purify');
    for (const kind of KINDS) {
      const base = results[kind]['100 KB'];
      for (const size of SIZES.slice(1)) {
        const r = results[kind][size.label];
        const perByte = (t: number, b: Result) => t / b.bytes;
        console.log(
          `${kind.padEnd(12)} ${size.label.padEnd(8)} ${fmt(perByte(r.inline, r) / perByte(base.inline, base)).padStart(6)}   ${fmt(perByte(r.frame, r) / perByte(base.frame, base)).padStart(6)}   ${fmt(perByte(r.purify, r) / perByte(base.purify, base)).padStart(6)}`,
        );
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
