import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, type BrowserSession } from './harness/browser';
import { serveDist, type StaticServer } from './harness/static-server';

describe('built web client in chromium', () => {
  let server: StaticServer;
  let browser: BrowserSession;

  beforeAll(async () => {
    server = await serveDist();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it('loads the host page and mounts the client as a web build', async () => {
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${server.origin}/`);
    await page.waitForSelector('#app > *');
    expect(await page.title()).toBe('Velmora Mail');
    expect(await page.locator('[data-platform]').first().getAttribute('data-platform')).toBe('web');
    expect(errors).toEqual([]);
  });
});
