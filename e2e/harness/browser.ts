// Launches Debian's chromium through playwright-core (no browser download).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Download, type Page } from 'playwright-core';

/** What launchPersistentContext takes: launch and context options (viewport, touch, …). */
export type BrowserOptions = NonNullable<Parameters<typeof chromium.launchPersistentContext>[1]>;

export const CHROMIUM_PATH = process.env.VELMORA_CHROMIUM ?? '/usr/bin/chromium';

export const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  // Headless chromium still preloads the address bar's popup as a hidden web page, and that page
  // keeps a renderer busy (a third of a core while nothing else happens): a quarter of what a
  // browser suite cost. No test uses the address bar.
  '--disable-features=WebUIOmniboxPopup,WebUIOmniboxAimPopup,PreloadTopChromeWebUI,WebUIOmniboxFullPopup',
];

export const DEFAULT_VIEWPORT = { width: 1280, height: 800 };

export interface BrowserSession {
  context: BrowserContext;
  close(): Promise<void>;
}

/** A browser of its own: a persistent context in a fresh profile folder, removed on close (suites use the run's browser, see run-browser.ts). */
export async function launchBrowser(options: BrowserOptions = {}): Promise<BrowserSession> {
  const profile = mkdtempSync(join(tmpdir(), 'velmora-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: options.viewport ?? DEFAULT_VIEWPORT,
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** A page and the uncaught errors it has thrown, in order. */
export interface WatchedPage {
  page: Page;
  errors: string[];
}

/** A new tab of the browser whose uncaught errors are gathered. */
export async function newWatchedPage(browser: BrowserSession): Promise<WatchedPage> {
  const page = await browser.context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return { page, errors };
}

/** The bytes of a finished download, read through playwright (the browser need not share this machine's folders). */
export async function downloadedBytes(download: Download): Promise<Buffer> {
  const chunks: Buffer[] = [];
  for await (const chunk of await download.createReadStream()) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks);
}
