// The web build's update path in chromium: the build under test served with its service worker,
// then a newer build put on the server. The page notices it, offers it in the banner and the settings
// section, and "Refresh" loads the new build out of the worker's refreshed cache.
import { createServer, type Server } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { newWatchedPage, type BrowserSession } from '../harness/browser';
import { openBrowser } from '../harness/run-browser';
import { submitSignIn } from '../harness/mail-page';
import { DEMO_ACCOUNTS, resetMailService } from '../harness/mail-service';
import { CONTENT_TYPES, listenOnLoopback } from '../harness/loopback';
import { artifactsFolder } from '../harness/artifacts';
import { screenSettled } from '../harness/settled';
import { BUILT_CLIENT_DIR } from '../app/built-client';

const ARTIFACTS = artifactsFolder('webupdate');
const SCRATCH = fileURLToPath(new URL('./.vite/', import.meta.url));
const CONFIG = fileURLToPath(new URL('../../vite.config.ts', import.meta.url));
const [DEMO] = DEMO_ACCOUNTS;

interface BuiltClient {
  dir: string;
  buildTime: string;
  entry: string;
}

function readClient(dir: string): BuiltClient {
  if (!existsSync(join(dir, 'version.json'))) throw new Error(`no built web client in ${dir}: run the web build first`);
  const { buildTime } = JSON.parse(readFileSync(join(dir, 'version.json'), 'utf8')) as { buildTime: string };
  const entry = /<script type="module" crossorigin src="([^"]+)"/.exec(readFileSync(join(dir, 'index.html'), 'utf8'))?.[1] ?? '';
  return { dir, buildTime, entry };
}

/** A full web build with the project's own configuration, into its own folder. */
async function buildClient(name: string): Promise<BuiltClient> {
  const dir = join(SCRATCH, name);
  await build({ configFile: CONFIG, logLevel: 'warn', build: { outDir: dir, emptyOutDir: true } });
  return readClient(dir);
}

/** A static web host whose published build can be swapped while it runs. */
async function webHost(initial: string): Promise<{ origin: string; publish(dir: string): void; close(): Promise<void> }> {
  let root = initial;
  const server: Server = createServer(async (req, res) => {
    const { pathname } = new URL(req.url ?? '/', 'http://host');
    const candidate = normalize(join(root, decodeURIComponent(pathname)));
    const isFile = candidate.startsWith(root) && (await stat(candidate).catch(() => null))?.isFile();
    // History routes get the host page; a missing file is missing.
    if (!isFile && extname(pathname)) {
      res.writeHead(404).end('not found');
      return;
    }
    const file = isFile ? candidate : join(root, 'index.html');
    res.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-cache' });
    res.end(await readFile(file));
  });
  return { ...(await listenOnLoopback(server)), publish: (dir) => void (root = dir) };
}

const runningEntry = (page: Page) => page.evaluate(() => new URL(document.querySelector<HTMLScriptElement>('script[type="module"]')!.src).pathname);
const sectionShown = (page: Page) => page.locator('[data-section-view="updates"]').waitFor();
const banner = (page: Page) => page.locator('[data-testid="update-banner"]');

describe('web build updates through the service worker', () => {
  let first: BuiltClient;
  let second: BuiltClient;
  let host: Awaited<ReturnType<typeof webHost>>;
  let browser: BrowserSession;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    mkdirSync(SCRATCH, { recursive: true });
    await resetMailService();
    // The published build is the one under test (the test command's web build); the newer one
    // is built here, with the same configuration, so it is always the later one.
    first = readClient(BUILT_CLIENT_DIR);
    second = await buildClient(mkdtempSync(join(SCRATCH, 'second-')).slice(SCRATCH.length));
    host = await webHost(first.dir);
    browser = await openBrowser({ viewport: { width: 1200, height: 860 } });
    ({ page, errors } = await newWatchedPage(browser));
    // A full build of the client: over five minutes with four shards at a load of 80.
  }, 480_000);
  afterAll(async () => {
    await browser?.close();
    await host?.close();
    if (second) rmSync(second.dir, { recursive: true, force: true });
    await resetMailService();
  });

  it('a first visit installs the worker quietly: nothing newer exists, so no banner', async () => {
    // A profile of its own: the worker installs for the first time here.
    const fresh = await openBrowser({ viewport: { width: 1200, height: 860 } });
    try {
      const visit = await fresh.context.newPage();
      await visit.goto(`${host.origin}/`);
      await visit.waitForURL('**/webmail/login');
      await visit.evaluate(() => navigator.serviceWorker.ready);
      await visit.waitForFunction(async () => (await navigator.serviceWorker.getRegistration('/'))?.active?.state === 'activated');
      // Every trigger of the manager: focus, visibility, and a manual look at the server.
      await visit.evaluate(() => {
        localStorage.removeItem('velmora.lastUpdateCheck');
        window.dispatchEvent(new Event('focus'));
        document.dispatchEvent(new Event('visibilitychange'));
      });
      // The look at the server has started; once it has ended no worker is installing or
      // waiting, so no banner can come.
      await visit.waitForFunction(() => localStorage.getItem('velmora.lastUpdateCheck') !== null);
      const found = await visit.evaluate(async () => {
        const registration = (await navigator.serviceWorker.getRegistration('/'))!;
        await registration.update();
        return { installing: registration.installing !== null, waiting: registration.waiting !== null };
      });
      expect(found).toEqual({ installing: false, waiting: false });
      expect(await banner(visit).count()).toBe(0);
      await visit.screenshot({ path: `${ARTIFACTS}first-visit.png` });
    } finally {
      await fresh.close();
    }
  });

  it('installs the worker, which caches the build so that the app starts offline', async () => {
    expect(second.buildTime > first.buildTime).toBe(true);
    expect(second.entry).not.toBe(first.entry);
    await page.goto(`${host.origin}/`);
    await page.waitForURL('**/webmail/login');
    await page.evaluate(() => navigator.serviceWorker.ready);
    await submitSignIn(page, DEMO);
    await page.waitForURL('**/webmail');

    await page.reload();
    expect(await page.evaluate(() => navigator.serviceWorker.controller !== null)).toBe(true);
    expect(await runningEntry(page)).toBe(first.entry);
    // The first start only starts the weekly clock.
    expect(Number(await page.evaluate(() => localStorage.getItem('velmora.lastWeeklyFreshen')))).toBeGreaterThan(0);

    await browser.context.setOffline(true);
    await page.goto(`${host.origin}/webmail?tool=settings&settingsSection=updates`);
    await sectionShown(page);
    await browser.context.setOffline(false);
  });

  it('shows the build on the server in the settings section', async () => {
    await page.goto(`${host.origin}/webmail?tool=settings&settingsSection=updates`);
    await sectionShown(page);
    const latest = page.locator('[data-update-row="latest"] dd');
    await expect.poll(() => latest.textContent()).toContain('(v1.0.0)');
    await page.click('[data-testid="check-updates"]');
    await expect.poll(() => page.locator('[data-testid="update-status"]').textContent()).toBe('You are up to date.');
    expect(await page.locator('[data-testid="update-now"]').count()).toBe(0);
    expect(await banner(page).count()).toBe(0);
    await page.screenshot({ path: `${ARTIFACTS}section-uptodate-light.png` });
  });

  it('notices a newer build published on the server and offers it in the banner and the section', async () => {
    host.publish(second.dir);
    // A focus later than a minute after the last check looks for a new worker.
    await page.evaluate(() => {
      localStorage.removeItem('velmora.lastUpdateCheck');
      window.dispatchEvent(new Event('focus'));
    });
    await banner(page).waitFor({ timeout: 20_000 });
    expect(await banner(page).textContent()).toContain('A new version of Velmora Mail has been downloaded. Refresh to start using it.');
    await screenSettled(page);
    await page.screenshot({ path: `${ARTIFACTS}banner-light.png` });

    await page.click('[data-testid="check-updates"]');
    await expect.poll(() => page.locator('[data-testid="update-status"]').textContent()).toBe('A new version is ready.');
    await page.locator('[data-testid="update-now"]').waitFor();
    await page.screenshot({ path: `${ARTIFACTS}section-update-ready-light.png` });

    // "Later" hides the offer; a reload offers the still-waiting build again, here in the dark theme.
    await page.click('[data-testid="update-banner-later"]');
    await banner(page).waitFor({ state: 'detached' });
    await page.evaluate(() => localStorage.setItem('velmora.theme', 'dark'));
    await page.reload();
    await sectionShown(page);
    await banner(page).waitFor();
    expect(await runningEntry(page)).toBe(first.entry);
    await page.click('[data-testid="check-updates"]');
    await expect.poll(() => page.locator('[data-testid="update-status"]').textContent()).toBe('A new version is ready.');
    await screenSettled(page);
    await page.screenshot({ path: `${ARTIFACTS}banner-and-section-dark.png` });
  });

  it('"Refresh" loads the new build from the refreshed cache', async () => {
    await page.click('[data-testid="update-banner-refresh"]');
    await page.waitForURL((url) => url.searchParams.has('_u'));
    await sectionShown(page);
    expect(await runningEntry(page)).toBe(second.entry);
    expect(await banner(page).count()).toBe(0);
    expect(await page.locator('[data-update-row="installed"] dd').textContent()).toBe(await page.evaluate((time) => new Date(time).toLocaleString('en'), second.buildTime));
    const cached = await page.evaluate(async ([now, before]) => {
      const names = await caches.keys();
      const hit = async (path: string) => Boolean(await caches.match(path));
      return { names, now: await hit(now), before: await hit(before) };
    }, [second.entry, first.entry]);
    expect(cached.now).toBe(true);
    expect(cached.before).toBe(false);
    expect(Number(await page.evaluate(() => localStorage.getItem('velmora.lastUpdatedAt')))).toBeGreaterThan(0);
    await page.screenshot({ path: `${ARTIFACTS}after-update-dark.png` });
  });

  it('"Re-download app" rebuilds the installation from the server and reloads without a banner', async () => {
    await page.evaluate(async () => {
      // Something the repair must throw away.
      await (await caches.open('stale-leftovers')).put('/stale', new Response('old'));
    });
    const before = page.url();
    await page.click('[data-testid="redownload"]');
    await page.waitForURL((url) => url.toString() !== before && url.searchParams.has('_u'));
    await sectionShown(page);
    expect(await runningEntry(page)).toBe(second.entry);
    expect(await page.evaluate(() => caches.has('stale-leftovers'))).toBe(false);
    expect(Number(await page.evaluate(() => sessionStorage.getItem('velmora.shellRebuildAt')))).toBeGreaterThan(0);
    // The fresh page installs its worker again.
    await page.evaluate(() => navigator.serviceWorker.ready);
    expect(await banner(page).count()).toBe(0);
    expect(errors).toEqual([]);
  });
});
