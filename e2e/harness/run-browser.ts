// The browser of an end-to-end run: one chromium for the run (or a shard of it), started by the
// global setup, in which each suite opens contexts of its own. A context starts empty (no
// storage, cookies, cache or service workers of another), so suites stay independent, and a
// suite no longer pays a browser's start.
import { chromium, type BrowserContextOptions, type BrowserServer } from 'playwright-core';
import { inject } from 'vitest';
import { CHROMIUM_FLAGS, CHROMIUM_PATH, DEFAULT_VIEWPORT, type BrowserSession } from './browser';

export type ContextOptions = BrowserContextOptions;

/** For the run's global setup: chromium, listening for the suites' connections. */
export function launchRunBrowser(): Promise<BrowserServer> {
  return chromium.launchServer({ executablePath: CHROMIUM_PATH, headless: true, args: CHROMIUM_FLAGS });
}

/** A fresh context in the run's browser; closing it disconnects and leaves the browser to the next suite. */
export async function openBrowser(options: ContextOptions = {}): Promise<BrowserSession> {
  const browser = await chromium.connect(inject('browserEndpoint'));
  try {
    const context = await browser.newContext({ viewport: DEFAULT_VIEWPORT, ...options });
    return {
      context,
      async close() {
        await context.close();
        await browser.close();
      },
    };
  } catch (error) {
    await browser.close();
    throw error;
  }
}

declare module 'vitest' {
  export interface ProvidedContext {
    browserEndpoint: string;
  }
}
