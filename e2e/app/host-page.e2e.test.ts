import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useBrowserSuite } from '../harness/browser-suite';
import type { WatchedPage } from '../harness/browser';
import { artifactsFolder } from '../harness/artifacts';
import { BUILT_CLIENT_DIR, CLIENT_ORIGIN, VIOLATION_RECORDER, inlineScripts, serveBuiltClient } from './built-client';

const ARTIFACTS = artifactsFolder('app');
const built = (name: string) => readFileSync(join(BUILT_CLIENT_DIR, name), 'utf8');

describe('built host page, manifest and version stamp', () => {
  it('serves the same bytes as /index.html and /app-shell.html, with one inline script', () => {
    const page = built('index.html');
    expect(built('app-shell.html')).toBe(page);
    expect(inlineScripts(page)).toHaveLength(1);
    expect(page).toMatch(/^<!doctype html>\s*<html lang="">/i);
    // Head order: charset, referrer policy, icons, viewport, title, theme script, entry and style sheet, manifest.
    const order = [
      '<meta charset="UTF-8"',
      '<meta name="referrer" content="no-referrer"',
      'href="/velmora-mail-icon.svg"',
      'href="/apple-touch-icon.png"',
      'viewport-fit=cover',
      '<title>Velmora Mail</title>',
      '<script>',
      '<script type="module" crossorigin',
      '<link rel="stylesheet" crossorigin',
      '<link rel="manifest" href="/manifest.webmanifest"',
      '<div id="app"></div>',
    ].map((marker) => page.indexOf(marker));
    expect(order.every((at) => at >= 0)).toBe(true);
    expect([...order].sort((a, b) => a - b)).toEqual(order);
  });

  it('needs no eval: no template compiler or code built from text in any script', () => {
    const scripts = readdirSync(join(BUILT_CLIENT_DIR, 'assets')).filter((name) => name.endsWith('.js'));
    expect(scripts.length).toBeGreaterThan(0);
    for (const name of scripts) {
      const code = built(join('assets', name));
      expect(code, name).not.toMatch(/\bnew Function\s*\(|(?<![.\w$])eval\s*\(/);
    }
  });

  it('stamps the version and build time', () => {
    const stamp = JSON.parse(built('version.json'));
    expect(Object.keys(stamp).sort()).toEqual(['buildTime', 'commit', 'version']);
    expect(stamp.version).toBe('1.0.0');
    expect(stamp.buildTime).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(stamp.commit).toMatch(/^[0-9a-f]{7}$/);
  });

  it('describes the installable app and ships every image it names', () => {
    const manifest = JSON.parse(built('manifest.webmanifest'));
    expect(manifest).toMatchObject({
      name: 'Velmora Mail',
      short_name: 'Velmora Mail',
      description: 'Velmora Mail — webmail',
      start_url: '/',
      display: 'standalone',
      scope: '/',
      lang: 'en',
    });
    const images = [...manifest.icons.map((i: { src: string }) => i.src), '/apple-touch-icon.png', '/velmora-mail-logo-light.svg', '/velmora-mail-logo-dark.svg'];
    for (const src of images) expect(() => readFileSync(join(BUILT_CLIENT_DIR, src))).not.toThrow();
  });
});

describe('built client in chromium under the desktop policy', () => {
  const chromium = useBrowserSuite();

  async function openPage(setup: { theme?: string; desktop?: boolean; colorScheme?: 'light' | 'dark' } = {}): Promise<WatchedPage> {
    const watched = await chromium.newPage();
    const { page } = watched;
    await page.emulateMedia({ colorScheme: setup.colorScheme ?? 'light' });
    await page.addInitScript(VIOLATION_RECORDER);
    await page.addInitScript(
      ({ theme, desktop }) => {
        if (theme) localStorage.setItem('velmora.theme', theme);
        else localStorage.removeItem('velmora.theme');
        if (desktop) Object.defineProperty(window, 'ShellBridge', { value: { invoke: () => Promise.reject('no shell') } });
      },
      { theme: setup.theme, desktop: setup.desktop },
    );
    return watched;
  }

  async function rootState(page: Page) {
    return page.evaluate(() => ({
      path: location.pathname,
      dark: document.documentElement.classList.contains('dark'),
      platform: document.documentElement.dataset.platform,
      layout: document.documentElement.dataset.layout ?? null,
      switcher: document.querySelector('[role="tablist"][aria-label="Preview shell"]') !== null,
      violations: (window as unknown as { __policyViolations: string[] }).__policyViolations,
    }));
  }

  it.each([
    ['light', undefined, 'light', false],
    ['dark', 'dark', 'light', true],
    ['system-dark', undefined, 'dark', true],
  ] as const)('web build, %s: "/" lands on the login page with the right theme', async (label, theme, colorScheme, dark) => {
    await serveBuiltClient(chromium.browser.context);
    const { page, errors } = await openPage({ theme, colorScheme });
    await page.goto(`${CLIENT_ORIGIN}/`);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    expect(await page.title()).toBe('Velmora Mail');
    expect(await rootState(page)).toEqual({ path: '/webmail/login', dark, platform: 'web', layout: null, switcher: true, violations: [] });
    expect(errors).toEqual([]);
    await page.screenshot({ path: join(ARTIFACTS, `login-web-${label}.png`) });
    await page.close();
    await chromium.browser.context.unrouteAll();
  });

  it('web build under its own hosting headers: the theme script runs and the phone preview frames the page', async () => {
    await serveBuiltClient(chromium.browser.context, { headers: 'hosting' });
    const { page } = await openPage({ theme: 'dark' });
    await page.goto(`${CLIENT_ORIGIN}/`);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    expect(await rootState(page)).toMatchObject({ path: '/webmail/login', dark: true, platform: 'web', switcher: true, violations: [] });

    await page.getByRole('tab', { name: 'Mobile' }).click();
    const preview = page.frameLocator('iframe[title="Mobile preview"]');
    await preview.getByRole('heading', { name: 'Sign in' }).waitFor();
    const framed = await preview.locator('html').evaluate(() => ({
      dark: document.documentElement.classList.contains('dark'),
      violations: (window as unknown as { __policyViolations: string[] }).__policyViolations,
    }));
    expect(framed).toEqual({ dark: true, violations: [] });
    expect(await page.evaluate(() => (window as unknown as { __policyViolations: string[] }).__policyViolations)).toEqual([]);
    await page.close();
    await chromium.browser.context.unrouteAll();
  });

  it.each([
    ['light', 'light', false],
    ['dark', 'dark', true],
  ] as const)('desktop shell, %s: native layout, no preview switcher, no policy violation', async (label, theme, dark) => {
    await serveBuiltClient(chromium.browser.context);
    const { page } = await openPage({ theme, desktop: true });
    await page.goto(`${CLIENT_ORIGIN}/webmail/inbox`);
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    expect(await rootState(page)).toEqual({ path: '/webmail/login', dark, platform: 'desktop', layout: 'native', switcher: false, violations: [] });
    await page.screenshot({ path: join(ARTIFACTS, `login-desktop-emulated-${label}.png`) });
    await page.close();
    await chromium.browser.context.unrouteAll();
  });

  it('paints the first frame dark before the client has loaded', async () => {
    let release!: () => void;
    const moduleHeld = new Promise<void>((done) => (release = done));
    await serveBuiltClient(chromium.browser.context, { hold: (path) => (path.endsWith('.js') ? moduleHeld : undefined) });
    const { page } = await openPage({ theme: 'dark' });
    await page.goto(`${CLIENT_ORIGIN}/`, { waitUntil: 'commit' });
    await page.waitForFunction(() => document.body !== null);
    const beforeClient = await page.evaluate(() => ({
      dark: document.documentElement.classList.contains('dark'),
      mounted: document.querySelector('#app')?.childElementCount ?? 0,
    }));
    release();
    expect(beforeClient).toEqual({ dark: true, mounted: 0 });
    await page.getByRole('heading', { name: 'Sign in' }).waitFor();
    await page.close();
    await chromium.browser.context.unrouteAll();
  });
});
