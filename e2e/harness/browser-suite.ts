// The set-up of a suite that drives pages in chromium: a page server (a fixture page, the
// built client, …) and a browser, opened before the suite's tests and closed after them.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { newWatchedPage, type BrowserSession, type WatchedPage } from './browser';
import { openBrowser, type ContextOptions } from './run-browser';

/** What serves the suite's pages: any of the harness's servers. */
export interface PageServer {
  origin: string;
  close(): Promise<void>;
}

export interface BrowserSuiteOptions<Server extends PageServer> {
  /** Starts the page server; a suite that serves nothing leaves it out. */
  serve?: () => Promise<Server>;
  /** Launch and context options of the browser (viewport, touch, colour scheme, …). */
  browser?: ContextOptions;
}

/** What `useBrowserSuite()` opened; readable from the suite's hooks and tests on. */
export interface BrowserSuite<Server extends PageServer> {
  readonly browser: BrowserSession;
  readonly server: Server;
  /** The page server's origin. */
  readonly origin: string;
  /** A new tab in the suite's browser, its uncaught errors gathered. */
  newPage(): Promise<WatchedPage>;
  /**
   * The suite's own tab at `path` of the page server, once `readySelector` shows, with the
   * errors of this load only. Each call loads the page afresh in the same tab: a new tab starts
   * a renderer of its own, which costs more than the load on a busy machine.
   */
  open(path: string, readySelector: string): Promise<WatchedPage>;
}

/** Call in a `describe` body (or at the top of a file); the hooks it adds run before the suite's own. */
export function useBrowserSuite<Server extends PageServer = PageServer>(options: BrowserSuiteOptions<Server> = {}): BrowserSuite<Server> {
  let server: Server | undefined;
  let browser: BrowserSession | undefined;
  let tab: { page: Page; errors: string[] } | undefined;
  beforeAll(async () => {
    server = await options.serve?.();
    browser = await openBrowser(options.browser);
  });
  afterAll(async () => {
    tab = undefined;
    await browser?.close();
    await server?.close();
  });

  const opened = <T>(value: T | undefined, what: string): T => {
    if (value === undefined) throw new Error(`the suite's ${what} opens in beforeAll: read it in hooks and tests, not in the describe body`);
    return value;
  };
  const suite: BrowserSuite<Server> = {
    get browser() {
      return opened(browser, 'browser');
    },
    get server() {
      return opened(server, 'page server');
    },
    get origin() {
      return suite.server.origin;
    },
    newPage: () => newWatchedPage(suite.browser),
    async open(path, readySelector) {
      if (!tab || tab.page.isClosed()) {
        const page = await suite.browser.context.newPage();
        const fresh = { page, errors: [] as string[] };
        page.on('pageerror', (error) => fresh.errors.push(error.message));
        tab = fresh;
      }
      // What the last load threw is not this one's.
      const errors: string[] = [];
      tab.errors = errors;
      await tab.page.goto(`${suite.origin}${path}`);
      await tab.page.waitForSelector(readySelector);
      return { page: tab.page, errors };
    },
  };
  return suite;
}
