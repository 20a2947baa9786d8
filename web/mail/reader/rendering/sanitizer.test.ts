// @vitest-environment jsdom
// DOMPurify needs a standards DOM; happy-dom lets markup through unsanitised.
import { describe, expect, it } from 'vitest';
import { renderMailBody } from './sanitizer';
import { BLOCKED_IMAGE_STYLE, blockedImagePlaceholder } from './blockedImage';

import './jsdom-sheets.testing';

const render = (html: string, loadImages = false) => renderMailBody(html, loadImages).container;

describe('renderMailBody sanitising', () => {
  it.each([
    { name: 'script', html: '<p>a</p><script>alert(1)</script>', gone: 'script' },
    { name: 'iframe', html: '<iframe src="https://t.test/"></iframe><p>a</p>', gone: 'iframe' },
    { name: 'form controls', html: '<form action="https://t.test/"><input name="p"><button>Go</button></form>', gone: 'form, input, button' },
    { name: 'svg', html: '<svg><image href="https://t.test/i.png"/></svg>', gone: 'svg, image' },
    { name: 'meta, link and base', html: '<meta http-equiv="refresh" content="0;url=https://t.test/"><link rel="stylesheet" href="https://t.test/s.css"><base href="https://t.test/"><p>a</p>', gone: 'meta, link, base' },
    { name: 'media', html: '<video poster="https://t.test/p.png" src="https://t.test/v.mp4"></video><audio src="x"></audio>', gone: 'video, audio' },
  ])('removes $name', ({ html, gone }) => {
    expect(render(html).querySelector(gone)).toBeNull();
  });

  it('removes event handlers and script links but keeps mail and phone links, opening them in a new window', () => {
    const body = render(
      '<a href="javascript:alert(1)" onclick="x()">j</a><a href="mailto:a@x.test" target="_self">m</a><a href="tel:+1">t</a><img src="a.png" onerror="x()" autofocus>',
    );
    const [js, mail, tel] = Array.from(body.querySelectorAll('a'));
    expect(js.hasAttribute('href')).toBe(false);
    expect(js.hasAttribute('onclick')).toBe(false);
    expect(mail.getAttribute('href')).toBe('mailto:a@x.test');
    expect(tel.getAttribute('href')).toBe('tel:+1');
    for (const a of [js, mail, tel]) {
      expect(a.getAttribute('target')).toBe('_blank');
      expect(a.getAttribute('rel')).toBe('noopener noreferrer');
    }
    expect(body.querySelector('img')!.hasAttribute('onerror')).toBe(false);
    expect(body.querySelector('img')!.hasAttribute('autofocus')).toBe(false);
  });

  it('opens image-map areas in a new window like links', () => {
    const area = render('<map name="m"><area shape="rect" coords="0,0,8,8" href="https://t.test/" target="_self"></map>').querySelector('area')!;
    expect([area.getAttribute('href'), area.getAttribute('target'), area.getAttribute('rel')]).toEqual(['https://t.test/', '_blank', 'noopener noreferrer']);
  });

  it.each([
    ['data:image/png;base64,iVBORw0KGgo=', 'data:image/png;base64,iVBORw0KGgo='],
    ['blob:http://127.0.0.1:5173/7d3c', 'blob:http://127.0.0.1:5173/7d3c'],
    ['cid:logo@example.test', 'cid:logo@example.test'],
    ['images/logo.png', 'images/logo.png'],
  ])('keeps the inline image source %s', (src, kept) => {
    const img = render(`<img src="${src}">`).querySelector('img')!;
    expect(img.getAttribute('src')).toBe(kept);
    expect(img.hasAttribute('data-blocked-src')).toBe(false);
  });

  it('lets object URLs through on images only', () => {
    expect(render('<a href="blob:http://127.0.0.1/1">x</a>').querySelector('a')!.hasAttribute('href')).toBe(false);
  });

  it.each([
    ['opens the body', '<style>p{color:red}</style><p>x</p>'],
    ['sits in the head of a whole document', '<!DOCTYPE html><html><head><title>T</title><style>p{color:red}</style></head><body><p>x</p></body></html>'],
  ])('keeps a style sheet that %s', (_where, html) => {
    const body = render(html);
    expect(body.querySelector('style')?.textContent).toMatch(/^p ?\{ ?color: ?red;? ?\}$/);
    expect(body.querySelector('p')?.textContent).toBe('x');
  });

  it('turns fixed and sticky positions into static in attributes and style sheets, and drops host rules', () => {
    const body = render('<style>:host{display:none} .bar{position: STICKY}</style><div style="position: FIXED; top:0">x</div>');
    expect(body.querySelector('div')!.getAttribute('style')).toBe('position:static; top:0');
    expect(body.querySelector('style')!.textContent).toMatch(/^\.bar ?\{ ?position: ?static;? ?\}$/);
  });
});

describe('renderMailBody blocking', () => {
  const hostile =
    '<style>.h{background:url(https://t.test/sheet.png)}</style>' +
    '<img id="i" src="HTTPS://t.test/a.png" style="width:10px">' +
    '<picture><source srcset="https://t.test/b.webp 1x"><img id="p" src="cid:x"></picture>' +
    '<img id="s" src="a.png" srcset="//t.test/c.png 2x">' +
    '<table id="t" background="https://t.test/bg.png"><tr><td style="background-image:url(\'https://t.test/td.png\')">x</td></tr></table>';

  it('leaves nothing remote in the tree while images are blocked', () => {
    const body = render(hostile);
    expect(body.outerHTML.replace(/data-blocked-[a-z]+="[^"]*"/g, '')).not.toMatch(/t\.test/);
    const img = body.querySelector('#i')!;
    expect(img.getAttribute('data-blocked-src')).toBe('HTTPS://t.test/a.png');
    expect(img.getAttribute('src')).toBe(blockedImagePlaceholder);
    expect(img.getAttribute('title')).toBe('External image blocked');
    expect(img.getAttribute('style')).toBe('width:10px;' + BLOCKED_IMAGE_STYLE);
    expect(body.querySelector('source')!.getAttribute('data-blocked-srcset')).toBe('https://t.test/b.webp 1x');
    expect(body.querySelector('#s')!.getAttribute('data-blocked-srcset')).toBe('//t.test/c.png 2x');
    expect(body.querySelector('#t')!.getAttribute('data-blocked-background')).toBe('https://t.test/bg.png');
  });

  it('draws the remote addresses once images are allowed', () => {
    const body = render(hostile, true);
    expect(body.querySelector('#i')!.getAttribute('src')).toBe('HTTPS://t.test/a.png');
    expect(body.querySelector('source')!.getAttribute('srcset')).toBe('https://t.test/b.webp 1x');
    expect(body.querySelector('style')!.textContent).toMatch(/url\("?https:\/\/t\.test\/sheet\.png"?\)/);
    expect(body.querySelectorAll('[data-blocked-src], [data-blocked-srcset]')).toHaveLength(0);
  });

  it('draws an empty body for missing HTML', () => {
    expect(renderMailBody(undefined, false).container.outerHTML).toBe('<div class="mail-body"></div>');
  });
});
