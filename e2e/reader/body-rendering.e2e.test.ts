// Mail bodies in a real engine: what the sanitiser removes and keeps, what loads from a
// logging "remote" server while images are blocked (nothing) and after "Load images",
// the themes, and the frame's height. Runs both rendering modes.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { useBrowserSuite } from '../harness/browser-suite';
import { FIXTURE_OUT, HOST_TAKEOVER_SHEET, buildReaderFixture, serveFixture, serveRemote, type LoggingServer } from './harness';
import {
  DRAWABLE_LOCAL_IMAGE_IDS,
  HOSTILE_DRAWN_PROBE,
  HOSTILE_MAIL,
  LOCAL_IMAGE_IDS,
  MODES,
  REMOTE_MODES,
  REMOTE_VECTORS,
  TINY_PNG_DATA_URL,
  expectation,
  expectedHostileDrawn,
  expectsBanner,
  fetchedVector,
  localImagesMail,
  remoteVectorsMail,
  type HostileDrawn,
  type RemoteMode,
} from './tables';

const ARTIFACTS = join(FIXTURE_OUT, '..', 'reader');

const fixture = useBrowserSuite({
  serve: async () => {
    await buildReaderFixture();
    return serveFixture();
  },
  browser: { viewport: { width: 700, height: 900 } },
});
let page: Page;
let remote: LoggingServer;

beforeAll(async () => {
  remote = await serveRemote();
  ({ page } = await fixture.newPage());
  await page.goto(`${fixture.origin}/`);
  await page.waitForFunction(() => Boolean(window.readerFixture));
});
afterAll(() => remote?.close());

async function waitFor(check: () => boolean, what: string, timeoutMs = 10_000): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/** Waits until the page fetched the sentinel image placed last in the mail, then lets loads settle. */
async function settle(sentinel: string): Promise<void> {
  await waitFor(() => fixture.server.requests.includes(sentinel), `sentinel ${sentinel}`);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.waitForTimeout(300);
}

let sceneCount = 0;
async function show(mode: RemoteMode | 'quote' | 'away-reply' | 'template', html: string, loadImages = false, dark?: boolean, withSentinel = true): Promise<string> {
  const sentinel = `/sentinel/${++sceneCount}.png`;
  const tail = withSentinel ? `<img src="${sentinel}" alt="">` : '';
  await page.evaluate((scene) => window.readerFixture.show(scene), { mode, html: html + tail, loadImages, dark });
  return sentinel;
}

describe.each(REMOTE_MODES)('remote content in %s rendering', (mode) => {
  it('loads nothing remote while blocked and the expected vectors after "Load images"', async () => {
    const run = `${mode}-${Date.now()}`;
    remote.requests.length = 0;

    await settle(await show(mode, remoteVectorsMail(remote.origin, run), false));
    expect(remote.requests).toEqual([]);
    expect(await page.evaluate(() => window.readerFixture.bannerShown())).toBe(true);

    await page.evaluate(() => window.readerFixture.allowImages());
    const fetched = (name: string) => fetchedVector(remote.requests, run, name);
    const expectedLoads = REMOTE_VECTORS.filter((v) => expectation(v, mode) === 'loads').map((v) => v.name);
    await waitFor(() => expectedLoads.every(fetched), `loads of ${expectedLoads.filter((n) => !fetched(n)).join(', ')}`);
    await page.waitForTimeout(300);
    const neverLoaded = REMOTE_VECTORS.filter((v) => expectation(v, mode) === 'never').map((v) => v.name);
    expect(neverLoaded.filter(fetched)).toEqual([]);
    expect(remote.requests.every((path) => path.startsWith(`/${run}/`))).toBe(true);
  });

  it('shows the images banner for each vector alone exactly when blocking kept it from loading', async () => {
    // Each vector drawn alone and read a frame later, all in one call to the page: three calls
    // a vector cost more than drawing it.
    const scenes = REMOTE_VECTORS.map((vector) => ({ name: vector.name, scene: { mode, html: vector.html(`${remote.origin}/banner/${vector.name}`), loadImages: false } }));
    const shown = await page.evaluate(async (all) => {
      const seen: Record<string, boolean> = {};
      for (const { name, scene } of all) {
        await window.readerFixture.show(scene);
        await new Promise((r) => requestAnimationFrame(() => r(null)));
        seen[name] = window.readerFixture.bannerShown();
      }
      return seen;
    }, scenes);
    expect(shown).toEqual(Object.fromEntries(REMOTE_VECTORS.map((v) => [v.name, expectsBanner(v, mode)])));
    expect(remote.requests.filter((path) => path.startsWith('/banner/'))).toEqual([]);
  });
});

describe.each(MODES)('sanitising in %s rendering', (mode) => {
  it('runs nothing from the mail and neutralises links', async () => {
    await page.evaluate(() => delete window.pwned);
    await settle(await show(mode, HOSTILE_MAIL, false));
    const drawn = (await page.evaluate(HOSTILE_DRAWN_PROBE)) as HostileDrawn;
    const { jsHrefPattern, ...expected } = expectedHostileDrawn(mode);
    expect(drawn).toMatchObject(expected);
    if (jsHrefPattern) expect(drawn.jsHref).toMatch(jsHrefPattern);
    await page.waitForTimeout(200);
    expect(await page.evaluate(() => window.pwned ?? [])).toEqual([]);
  });

  it('keeps inline data:, blob: and cid: images', async () => {
    const blobUrl = await page.evaluate(() => window.readerFixture.blobImageUrl());
    await settle(await show(mode, localImagesMail(blobUrl), false));
    await page.waitForFunction((ids) => {
      const body = window.readerFixture.body();
      return ids.every((s) => (body?.querySelector<HTMLImageElement>(s)?.naturalWidth ?? 0) > 0);
    }, DRAWABLE_LOCAL_IMAGE_IDS);
    const sources = await page.evaluate((ids) => {
      const body = window.readerFixture.body()!;
      return ids.map((s) => body.querySelector(s)!.getAttribute('src'));
    }, LOCAL_IMAGE_IDS);
    expect(sources).toEqual([TINY_PNG_DATA_URL, blobUrl, 'cid:logo@example.test']);
  });
});

describe('themes in a real engine', () => {
  const extras = () => `<p><a href="https://example.test/">A link</a> and a remote image: <img src="${remote.origin}/theme/a.png" width="60" height="40" alt=""></p>`;
  const THEMES = [
    { name: 'light', html: '<p>Plain mail</p><blockquote>quoted</blockquote>', dark: false, background: 'rgb(255, 255, 255)', inverted: false },
    { name: 'dark', html: '<p>Plain mail</p><blockquote>quoted</blockquote><div style="background-image:url(a.png)"></div>', dark: true, background: 'rgb(25, 29, 38)', inverted: false },
    { name: 'invert', html: '<table bgcolor="#fff7e6"><tr><td style="color:#7a4b00">Newsletter with its own colours</td></tr></table>', dark: true, background: 'rgb(219, 223, 231)', inverted: true },
  ];

  it.each(THEMES)('$name in the shadow root', async ({ name, html, dark, background, inverted }) => {
    await settle(await show('inline', html + extras(), false, dark));
    const look = await page.evaluate(() => {
      const style = getComputedStyle(window.readerFixture.body()!);
      return { background: style.backgroundColor, filter: style.filter };
    });
    expect(look.background).toBe(background);
    expect(look.filter.includes('invert(1)')).toBe(inverted);
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.locator('#stage').screenshot({ path: join(ARTIFACTS, `theme-inline-${name}.png`) });
  });

  it.each(THEMES)('$name in the frame', async ({ name, html, dark, background, inverted }) => {
    await settle(await show('frame', html + extras(), false, dark));
    const look = await page.evaluate(() => {
      const doc = document.querySelector<HTMLIFrameElement>('.mail-frame-body')!.contentDocument!;
      const root = getComputedStyle(doc.documentElement);
      return { background: root.backgroundColor, filter: root.filter };
    });
    expect(look.background).toBe(background);
    expect(look.filter.includes('invert(1)')).toBe(inverted);
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.locator('#stage').screenshot({ path: join(ARTIFACTS, `theme-frame-${name}.png`) });
  });

  const DARK_NEWSLETTER =
    '<html><body bgcolor="#111111" text="#eeeeee"><table width="100%"><tr><td><h2 id="dn-title">Dark newsletter</h2>' +
    '<p id="dn-text">Light text on the sender\'s own dark background.</p></td></tr></table></body></html>';
  const BACKGROUND_ONLY = '<html><body style="background:#222222"><p id="dn-text">A dark body that names no text colour.</p></body></html>';

  it.each([
    { mode: 'inline' as const, dark: false, html: DARK_NEWSLETTER, name: 'newsletter', text: 'rgb(238, 238, 238)', background: 'rgb(17, 17, 17)' },
    { mode: 'inline' as const, dark: true, html: DARK_NEWSLETTER, name: 'newsletter', text: 'rgb(238, 238, 238)', background: 'rgb(17, 17, 17)' },
    { mode: 'frame' as const, dark: false, html: DARK_NEWSLETTER, name: 'newsletter', text: 'rgb(238, 238, 238)', background: 'rgb(17, 17, 17)' },
    { mode: 'frame' as const, dark: true, html: DARK_NEWSLETTER, name: 'newsletter', text: 'rgb(238, 238, 238)', background: 'rgb(17, 17, 17)' },
    { mode: 'inline' as const, dark: false, html: BACKGROUND_ONLY, name: 'background-only', text: 'rgb(223, 228, 236)', background: 'rgb(34, 34, 34)' },
    { mode: 'frame' as const, dark: true, html: BACKGROUND_ONLY, name: 'background-only', text: 'rgb(223, 228, 236)', background: 'rgb(34, 34, 34)' },
  ])('keeps the $name\'s own dark body in $mode rendering (dark theme: $dark)', async ({ mode, dark, html, name, text, background }) => {
    await settle(await show(mode, html, false, dark));
    const look = await page.evaluate(() => {
      const body = window.readerFixture.body()!;
      // What is drawn behind the text: the first ancestor with a background, and any filter on the way.
      let element: Element | null = body.querySelector('#dn-text');
      let drawnBackground = '';
      let filtered = false;
      while (element) {
        const style = getComputedStyle(element);
        if (style.filter !== 'none') filtered = true;
        if (!drawnBackground && style.backgroundColor !== 'rgba(0, 0, 0, 0)') drawnBackground = style.backgroundColor;
        element = element.parentElement;
      }
      return { text: getComputedStyle(body.querySelector('#dn-text')!).color, background: drawnBackground, filtered };
    });
    expect(look).toEqual({ text, background, filtered: false });
    mkdirSync(ARTIFACTS, { recursive: true });
    await page.locator('#stage').screenshot({ path: join(ARTIFACTS, `dark-${name}-${mode}-${dark ? 'dark' : 'light'}-theme.png`) });
  });

  it.each([false, true])('keeps mail style from restyling or escaping the host (images allowed: %s)', async (loadImages) => {
    remote.requests.length = 0;
    const html =
      `<style>-->@import url(${remote.origin}/host/a.css);</style><style><!--@import url(${remote.origin}/host/b.css);--></style>` +
      '<style>:host{position:fixed;inset:0;z-index:9999;display:block!important;background:red}</style><div id="f" style="position:fixed;top:0;left:0">x</div>';
    await settle(await show('inline', html, loadImages));
    const geometry = await page.evaluate(() => {
      const host = document.querySelector('.mail-html-body')!;
      const fixed = window.readerFixture.body()!.querySelector('#f')!;
      return { hostPosition: getComputedStyle(host).position, hostBackground: getComputedStyle(host).backgroundColor, fixedPosition: getComputedStyle(fixed).position };
    });
    expect(geometry).toEqual({ hostPosition: 'static', hostBackground: 'rgba(0, 0, 0, 0)', fixedPosition: 'static' });
    expect(remote.requests).toEqual([]);
  });

  it('keeps the host inside its box even when a sheet in its shadow root takes it over', async () => {
    await settle(await show('inline', '<p>Sign in again</p>', true));
    const corners = await page.evaluate((sheet) => {
      const host = document.querySelector('.mail-html-body')!;
      const style = document.createElement('style');
      style.textContent = sheet;
      host.shadowRoot!.append(style);
      const points = [[1, 1], [innerWidth - 2, 1], [1, innerHeight - 2], [innerWidth - 2, innerHeight - 2]];
      return { hostPosition: getComputedStyle(host).position, hits: points.map(([x, y]) => document.elementFromPoint(x, y)?.closest('.mail-html-body-box') != null) };
    }, HOST_TAKEOVER_SHEET);
    // The sheet did take the host over, yet no corner of the window is the mail's.
    expect(corners).toEqual({ hostPosition: 'fixed', hits: [false, false, false, false] });
  });
});

describe('the inline reply\'s quoted text', () => {
  it('loads no tracking image and keeps a fixed overlay inside the quote\'s box', async () => {
    remote.requests.length = 0;
    const html =
      `<p id="q-text">Earlier message</p><img src="${remote.origin}/quote/pixel.gif" width="1" height="1" alt="">` +
      '<div id="q-cover" style="position:fixed;inset:0;z-index:99999;background:red">cover</div>' +
      `<style>.q{background:url(${remote.origin}/quote/bg.png)} :host{position:fixed;inset:0}</style><div class="q">styled</div>`;
    await settle(await show('quote', html));
    expect(remote.requests).toEqual([]);
    const geometry = await page.evaluate(() => {
      const block = document.querySelector('.reply-quote-block')!.getBoundingClientRect();
      const cover = window.readerFixture.body()!.querySelector('#q-cover')!.getBoundingClientRect();
      const corners = [document.elementFromPoint(1, 1), document.elementFromPoint(innerWidth - 2, innerHeight - 2)];
      return {
        inside: cover.top >= block.top && cover.left >= block.left && cover.bottom <= block.bottom && cover.right <= block.right,
        topLeftIsQuote: corners.some((element) => element?.closest('.reply-quote-block') != null),
        hostPosition: getComputedStyle(document.querySelector('.reply-quote-host')!).position,
      };
    });
    expect(geometry).toEqual({ inside: true, topLeftIsQuote: false, hostPosition: 'static' });

    // An edit hands back the quote as the message had it, for sending.
    await page.evaluate(() => {
      const text = window.readerFixture.body()!.querySelector('#q-text')!;
      text.textContent = 'Earlier message, trimmed';
      text.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const edited = await page.evaluate(() => window.readerFixture.quoteEdits().at(-1) ?? '');
    expect(edited).toContain(`src="${remote.origin}/quote/pixel.gif"`);
    expect(edited).toContain('Earlier message, trimmed');
    await page.waitForTimeout(300);
    expect(remote.requests).toEqual([]);
  });
});

describe('service HTML in the real editors', () => {
  const HOSTILE_EDITOR_HTML =
    '<p id="ed-text">Away until Monday</p>' +
    '<img src="/broken.png" onerror="(top.pwned=top.pwned||[]).push(\'onerror\')">' +
    '<p onclick="(top.pwned=top.pwned||[]).push(\'onclick\')" style="position:fixed;inset:0">x</p>' +
    '<svg><animate onbegin="(top.pwned=top.pwned||[]).push(\'svg\')" attributeName="x" dur="1s"/></svg>';

  it.each(['away-reply', 'template'] as const)('%s: no handler reaches the live page', async (mode) => {
    await page.evaluate(() => delete window.pwned);
    await show(mode, HOSTILE_EDITOR_HTML, false, undefined, false);
    await page.waitForSelector('.ql-editor');
    await page.waitForTimeout(500);
    const live = await page.evaluate(() => ({
      text: document.querySelector('.ql-editor')?.textContent ?? '',
      handlers: Array.from(document.querySelectorAll('*')).flatMap((e) => e.getAttributeNames().filter((n) => n.startsWith('on'))),
      pwned: window.pwned ?? [],
    }));
    expect(live).toEqual({ text: expect.stringContaining('Away until Monday'), handlers: [], pwned: [] });
    if (mode === 'template') {
      const body = await page.evaluate((html) => window.readerFixture.templateBody(html), HOSTILE_EDITOR_HTML);
      expect(body).toContain('Away until Monday');
      expect(body).not.toMatch(/onerror|onclick|onbegin/);
    }
  });
});

describe('frame height in a real engine', () => {
  const frameHeight = () => page.evaluate(() => document.querySelector<HTMLIFrameElement>('.mail-frame-body')!.style.height);

  it.each([
    { content: '<div style="height:10px"></div>', height: '32px' },
    { content: '<div style="height:500px"></div>', height: '508px' },
  ])('fits $content to $height', async ({ content, height }) => {
    await show('frame', content, false, false, false);
    await page.waitForFunction(() => document.querySelector<HTMLIFrameElement>('.mail-frame-body')?.contentDocument?.readyState === 'complete');
    await page.waitForTimeout(700); // past the last settling fit
    expect(await frameHeight()).toBe(height);
  });

  /** The frame's height once it has stayed the same for a second; fails when it keeps changing. */
  async function settledHeight(limitMs = 15_000): Promise<number> {
    const until = Date.now() + limitMs;
    let last = '';
    let sameSince = Date.now();
    for (;;) {
      const now = await frameHeight();
      if (now !== last) {
        last = now;
        sameSince = Date.now();
      } else if (Date.now() - sameSince >= 1_000) {
        return parseFloat(now);
      }
      if (Date.now() > until) throw new Error(`the frame's height did not settle (last ${last})`);
      await page.waitForTimeout(100);
    }
  }

  it.each([
    { name: 'html and body forced to full height', html: '<html><head><style>html,body{height:100%!important;min-height:100%!important}</style></head><body><div style="height:200px">x</div></body></html>', fits: 208 },
    { name: 'a full-viewport block', html: '<div style="height:100vh;background:#eee">hero</div><p>below</p>', fits: null },
    { name: 'a body of viewport height', html: '<html><body style="height:100vh!important;margin:0"><p>short</p></body></html>', fits: null },
  ])('settles the frame of a mail with $name, also after the window changes', async ({ html, fits }) => {
    await show('frame', html, false, false, false);
    await page.waitForFunction(() => document.querySelector<HTMLIFrameElement>('.mail-frame-body')?.contentDocument?.readyState === 'complete');
    const first = await settledHeight();
    if (fits !== null) expect(first).toBe(fits);
    expect(first).toBeLessThan(900);
    await page.setViewportSize({ width: 690, height: 900 });
    await page.setViewportSize({ width: 700, height: 900 });
    expect(Math.abs((await settledHeight()) - first)).toBeLessThanOrEqual(8);
  });

  it('does not grow a mail that sets its html and body to full height', async () => {
    await show('frame', '<html><head><style>html,body{height:100%}</style></head><body><div style="height:200px">x</div></body></html>', false, false, false);
    await page.waitForTimeout(800);
    const first = await frameHeight();
    await page.setViewportSize({ width: 690, height: 900 });
    await page.waitForTimeout(300);
    await page.setViewportSize({ width: 700, height: 900 });
    await page.waitForTimeout(300);
    expect(await frameHeight()).toBe(first);
    expect(first).toBe('208px');
  });
});
