// The offline store in headless Chromium against bare IndexedDB calls on the same records,
// measured in the same run: 10,000 messages of one folder stored (putMessages against one
// transaction of puts) and read back (getMessagesByFolder against one getAll). Prints the
// median ratio of each (targets: at most 1.5 for the write, 1.3 for the read).
// Run: npx tsx bench/offline-store/offline-store.ts
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { launchBrowser } from '../../e2e/harness/browser';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const OUT_DIR = join(ROOT, 'build', 'bench-offline-store');
// SMOKE=1: a small folder and one round, to see the bench run through.
const SMOKE = process.env.SMOKE === '1';
const MESSAGES = SMOKE ? 200 : 10_000;
const ROUNDS = SMOKE ? 1 : 7;
const TARGETS = { write: 1.5, read: 1.3 };

interface Round {
  bareWrite: number;
  storeWrite: number;
  bareRead: number;
  storeRead: number;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;

async function main(): Promise<void> {
  await build({
    configFile: false,
    logLevel: 'warn',
    root: join(ROOT, 'bench/offline-store/page'),
    resolve: { alias: { '@': join(ROOT, 'web') } },
    build: { outDir: OUT_DIR, emptyOutDir: true, target: 'es2022' },
  });
  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = normalize(join(OUT_DIR, path === '/' ? 'index.html' : path));
    let body: Buffer;
    try {
      if (!file.startsWith(OUT_DIR)) throw new Error('outside');
      body = await readFile(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': extname(file) === '.js' ? 'text/javascript' : 'text/html' }).end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(`http://127.0.0.1:${(server.address() as AddressInfo).port}/`);
    await page.waitForFunction(() => 'runOfflineBench' in window);
    const rounds = await page.evaluate(
      ([count, times]) => (window as unknown as { runOfflineBench(c: number, r: number): Promise<Round[]> }).runOfflineBench(count, times),
      [MESSAGES, ROUNDS] as const,
    );
    const write = median(rounds.map((r) => r.storeWrite / r.bareWrite));
    const read = median(rounds.map((r) => r.storeRead / r.bareRead));
    console.log(`offline store, ${MESSAGES} messages of one folder, median of ${ROUNDS} rounds (ratio to bare IndexedDB):`);
    console.log(`  write (putMessages / one transaction of puts): ${write.toFixed(2)}  target <= ${TARGETS.write}  ${write <= TARGETS.write ? 'ok' : 'OVER'}`);
    console.log(`  read  (getMessagesByFolder / getAll):          ${read.toFixed(2)}  target <= ${TARGETS.read}  ${read <= TARGETS.read ? 'ok' : 'OVER'}`);
  } finally {
    await browser.close();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  }
}

main().catch((failure: unknown) => {
  console.error(failure);
  process.exitCode = 1;
});
