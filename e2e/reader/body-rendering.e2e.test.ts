// Mail bodies in a real engine: what the sanitiser removes and keeps, what loads from a
// logging "remote" server while images are blocked (nothing) and after "Load images",
// the themes, and the frame's height. Runs both rendering modes.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, type BrowserSession } from '../harness/browser';
import { FIXTURE_OUT, buildReaderFixture, serveFixture, serveRemote, type LoggingServer } from './harness';

const ARTIFACTS = join(FIXTURE_OUT, '..', 'reader');
type Mode = 'inline' | 'frame';
const MODES: Mode[] = ['inline', 'frame'];

let page: Page;
let browser: BrowserSession;
let fixture: LoggingServer;
let remote: LoggingServer;

beforeAll(async () => {
  await buildReaderFixture();
  fixture = await serveFixture();
  remote = await serveRemote();
  browser = await launchBrowser({ viewport: { width: 700, height: 900 } });
  page = await browser.context.newPage();
  await page.goto(`${fixture.origin}/`);
  await page.waitForFunction(() => Boolean(window.readerFixture));
});
afterAll(async () => {
  await browser?.close();
  await fixture?.close();
  await remote?.close();
});

async function waitFor(check: () => boolean, what: string, timeoutMs = 10_000): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

/** Waits until the page fetched the sentinel image placed last in the mail, then lets loads settle. */
async function settle(sentinel: string): Promise<void> {
  await waitFor(() => fixture.requests.includes(sentinel), `sentinel ${sentinel}`);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.waitForTimeout(300);
}

let sceneCount = 0;
async function show(mode: Mode, html: string, loadImages = false, dark?: boolean, withSentinel = true): Promise<string> {
  const sentinel = `/sentinel/${++sceneCount}.png`;
  const tail = withSentinel ? `<img src="${sentinel}" alt="">` : '';
  await page.evaluate((scene) => window.readerFixture.show(scene), { mode, html: html + tail, loadImages, dark });
  return sentinel;
}

// "loads": fetched once images are allowed; "never": removed by the sanitiser or always
// blocked; "any": the engine decides (checked only while blocked).
const VECTORS: { name: string; html: (u: string) => string; inline: 'loads' | 'never' | 'any'; frame: 'loads' | 'never' | 'any' }[] = [
  { name: 'img-src', html: (u) => `<img src="${u}/a.png" alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'img-src-unquoted', html: (u) => `<img src=${u}/a.png alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'img-src-capitals', html: (u) => `<IMG SRC="${u.replace('http:', 'HTTP:')}/a.png" ALT="">`, inline: 'loads', frame: 'loads' },
  { name: 'img-scheme-relative', html: (u) => `<img src="${u.replace('http:', '')}/a.png" alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'img-entity-encoded', html: (u) => `<img src="${u.replace('http:', 'h&#116;tp&colon;')}/a.png" alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'img-srcset', html: (u) => `<img srcset="${u}/a.png 1x" alt="">`, inline: 'loads', frame: 'loads' },
  { name: 'picture-source', html: (u) => `<picture><source srcset="${u}/a.png"><img src="/fallback.png" alt=""></picture>`, inline: 'loads', frame: 'loads' },
  { name: 'style-attribute-url', html: (u) => `<div style="width:8px;height:8px;background-image:url(${u}/a.png)"></div>`, inline: 'loads', frame: 'loads' },
  { name: 'style-attribute-image-set', html: (u) => `<div style="width:8px;height:8px;background-image:image-set('${u}/a.png' 1x)"></div>`, inline: 'loads', frame: 'loads' },
  { name: 'style-attribute-escaped', html: (u) => `<div style="width:8px;height:8px;background:u\\72l(${u}/a.png)"></div>`, inline: 'loads', frame: 'loads' },
  { name: 'style-element-url', html: (u) => `<style>.v-el{width:8px;height:8px;background:url("${u}/a.png")}</style><div class="v-el"></div>`, inline: 'loads', frame: 'loads' },
  { name: 'style-element-font', html: (u) => `<style>@font-face{font-family:vfont;src:url(${u}/a.woff)}</style><p style="font-family:vfont">font</p>`, inline: 'any', frame: 'loads' },
  { name: 'style-import', html: (u) => `<style>@import url(${u}/a.css);</style>`, inline: 'never', frame: 'loads' },
  { name: 'background-attribute', html: (u) => `<table background="${u}/a.png" width="8" height="8"><tr><td>x</td></tr></table>`, inline: 'loads', frame: 'loads' },
  { name: 'link', html: (u) => `<link rel="stylesheet" href="${u}/a.css">`, inline: 'never', frame: 'loads' },
  { name: 'video-poster', html: (u) => `<video poster="${u}/a.png" width="8" height="8"></video>`, inline: 'never', frame: 'loads' },
  { name: 'svg-image', html: (u) => `<svg width="8" height="8"><image href="${u}/a.png" width="8" height="8"/></svg>`, inline: 'never', frame: 'loads' },
  { name: 'svg-style-breakout', html: (u) => `<svg><style><img src="${u}/a.png" alt=""></style></svg>`, inline: 'loads', frame: 'loads' },
  { name: 'iframe', html: (u) => `<iframe src="${u}/a.html" width="8" height="8"></iframe>`, inline: 'never', frame: 'loads' },
  { name: 'input-image', html: (u) => `<input type="image" src="${u}/a.png" alt="">`, inline: 'never', frame: 'loads' },
  { name: 'object-data', html: (u) => `<object data="${u}/a.png" type="image/png" width="8" height="8"></object>`, inline: 'never', frame: 'any' },
];

describe.each(MODES)('remote content in %s rendering', (mode) => {
  it('loads nothing remote while blocked and the expected vectors after "Load images"', async () => {
    const run = `${mode}-${Date.now()}`;
    const html = VECTORS.map((v) => v.html(`${remote.origin}/${run}/${v.name}`)).join('\n');
    remote.requests.length = 0;

    await settle(await show(mode, html, false));
    expect(remote.requests).toEqual([]);

    await page.evaluate(() => window.readerFixture.allowImages());
    const fetched = (name: string) => remote.requests.some((p) => p.startsWith(`/${run}/${name}/`));
    const expectedLoads = VECTORS.filter((v) => v[mode] === 'loads').map((v) => v.name);
    await waitFor(() => expectedLoads.every(fetched), `loads of ${expectedLoads.filter((n) => !fetched(n)).join(', ')}`);
    await page.waitForTimeout(300);
    const neverLoaded = VECTORS.filter((v) => v[mode] === 'never').map((v) => v.name);
    expect(neverLoaded.filter(fetched)).toEqual([]);
  });
});

const HOSTILE =
  '<script>(top.pwned=top.pwned||[]).push("script")</script>' +
  '<img id="bad-img" src="data:image/png;base64,AAAA" onerror="(top.pwned=top.pwned||[]).push(\'onerror\')">' +
  '<details open ontoggle="(top.pwned=top.pwned||[]).push(\'ontoggle\')"><summary>s</summary></details>' +
  '<svg onload="(top.pwned=top.pwned||[]).push(\'svg\')"></svg>' +
  '<iframe srcdoc="<script>(top.pwned=top.pwned||[]).push(\'srcdoc\')</script>"></iframe>' +
  '<iframe src="javascript:(top.pwned=top.pwned||[]).push(\'iframe-js\')"></iframe>' +
  '<form action="/submitted"><input name="q" value="1"><button id="go">Go</button></form>' +
  '<a id="js-link" href="javascript:(top.pwned=top.pwned||[]).push(\'link\')">click</a>' +
  '<a id="web-link" href="https://example.test/" target="_self">web</a>';

describe.each(MODES)('sanitising in %s rendering', (mode) => {
  it('runs nothing from the mail and neutralises links', async () => {
    await page.evaluate(() => delete window.pwned);
    await settle(await show(mode, HOSTILE, false));
    const drawn = await page.evaluate(() => {
      const body = window.readerFixture.body()!;
      const attr = (sel: string, name: string) => body.querySelector(sel)?.getAttribute(name) ?? null;
      return {
        scripts: body.querySelectorAll('script').length,
        handlers: Array.from(body.querySelectorAll('*')).flatMap((e) => e.getAttributeNames().filter((n) => n.startsWith('on'))),
        jsHref: attr('#js-link', 'href'),
        webTarget: attr('#web-link', 'target'),
        webRel: attr('#web-link', 'rel'),
        iframes: body.querySelectorAll('iframe').length,
        forms: body.querySelectorAll('form, input, button').length,
      };
    });
    expect(drawn.scripts).toBe(0);
    expect(drawn.handlers).toEqual([]);
    expect(drawn.webTarget).toBe('_blank');
    expect(drawn.webRel).toBe('noopener noreferrer');
    if (mode === 'inline') {
      expect(drawn.jsHref).toBeNull();
      expect(drawn.iframes).toBe(0);
      expect(drawn.forms).toBe(0);
    } else {
      expect(drawn.jsHref).toMatch(/^about:blank#/);
    }
    await page.waitForTimeout(200);
    expect(await page.evaluate(() => window.pwned ?? [])).toEqual([]);
  });

  it('keeps inline data:, blob: and cid: images', async () => {
    const blobUrl = await page.evaluate(() => window.readerFixture.blobImageUrl());
    const png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
    await settle(await show(mode, `<img id="d" src="${png}"><img id="b" src="${blobUrl}"><img id="c" src="cid:logo@example.test">`, false));
    await page.waitForFunction(() => {
      const body = window.readerFixture.body();
      return ['#d', '#b'].every((s) => (body?.querySelector<HTMLImageElement>(s)?.naturalWidth ?? 0) > 0);
    });
    const sources = await page.evaluate(() => {
      const body = window.readerFixture.body()!;
      return ['#d', '#b', '#c'].map((s) => body.querySelector(s)!.getAttribute('src'));
    });
    expect(sources).toEqual([png, blobUrl, 'cid:logo@example.test']);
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

  it('keeps mail style from restyling or escaping the host', async () => {
    const html = '<style>:host{position:fixed;inset:0;z-index:9999;display:block!important;background:red}</style><div id="f" style="position:fixed;top:0;left:0">x</div>';
    await settle(await show('inline', html));
    const geometry = await page.evaluate(() => {
      const host = document.querySelector('.mail-html-body')!;
      const fixed = window.readerFixture.body()!.querySelector('#f')!;
      return { hostPosition: getComputedStyle(host).position, hostBackground: getComputedStyle(host).backgroundColor, fixedPosition: getComputedStyle(fixed).position };
    });
    expect(geometry).toEqual({ hostPosition: 'static', hostBackground: 'rgba(0, 0, 0, 0)', fixedPosition: 'static' });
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
