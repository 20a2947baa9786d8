// @vitest-environment jsdom
// Parsed back with a standards DOM that, like the frame, loads nothing while parsing.
import { describe, expect, it } from 'vitest';
import { blockRemoteImages, frameDarkStyles, frameInvertStyles, frameLightStyles, prepareFrameHtml, stripActiveContent } from './frameHtml';
import { BLOCKED_IMAGE_STYLE, blockedImagePlaceholder } from './blockedImage';

/** Parses the frame text the way the frame will, to check what the engine sees. */
const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');

describe('stripActiveContent', () => {
  it.each([
    { name: 'script with content', html: '<p>a</p><script type="text/javascript">alert(1)</script><p>b</p>', out: '<p>a</p><p>b</p>' },
    { name: 'upper-case script', html: 'a<SCRIPT>x</SCRIPT >b', out: 'ab' },
    { name: 'unterminated script takes the rest', html: 'a<script>never closed <p>b</p>', out: 'a' },
    { name: '"self-closing" script', html: 'a<script src="x.js"/>b</script>c', out: 'ac' },
    { name: 'quoted handler', html: '<img src="a.png" onerror="alert(1)">', out: '<img src="a.png">' },
    { name: 'single-quoted and unquoted handlers', html: "<div onclick='x()' ONMOUSEOVER=y() class=c>t</div>", out: '<div class=c>t</div>' },
    { name: 'handler after a slash', html: '<svg/onload=alert(1)>', out: '<svg>' },
    { name: 'javascript link', html: '<a href="javascript:alert(1)">x</a>', out: '<a href="about:blank#alert(1)">x</a>' },
    { name: 'encoded and split javascript link', html: '<a href="java&#x0A;script&colon;alert(1)">x</a>', out: '<a href="about:blank#alert(1)">x</a>' },
    { name: 'visible text is not rewritten', html: '<p>Type javascript: then onload="x" in the box</p>', out: '<p>Type javascript: then onload="x" in the box</p>' },
    { name: 'a ">" inside a quoted value stays in the tag', html: '<img alt="a>b" onerror="x()">', out: '<img alt="a>b">' },
    { name: 'comment content is left as it is', html: '<!-- <img onerror=x> -->ok', out: '<!-- <img onerror=x> -->ok' },
    { name: 'duplicate attributes keep the first only once rewritten', html: '<a href="javascript:x" href="javascript:y">t</a>', out: '<a href="about:blank#x">t</a>' },
  ])('$name', ({ html, out }) => {
    expect(stripActiveContent(html)).toBe(out);
  });

  it('leaves no script or handler the engine would run', () => {
    const doc = parse(stripActiveContent('<svg><script>a()</script></svg><math><mi onclick="x">1</mi></math><p onclick=x>t</p>'));
    expect(doc.querySelector('script')).toBeNull();
    expect(doc.querySelectorAll('[onclick]')).toHaveLength(0);
  });
});

describe('blockRemoteImages', () => {
  it('gives a remote image the blocked look and keeps its other attributes in place', () => {
    const out = blockRemoteImages('<img class="logo" src="HTTPS://t.test/a.png" width=10 style="border:0" title="Logo">');
    const img = parse(out).querySelector('img')!;
    expect(img.getAttribute('data-blocked-src')).toBe('HTTPS://t.test/a.png');
    expect(img.getAttribute('src')).toBe(blockedImagePlaceholder);
    expect(img.getAttribute('title')).toBe('External image blocked');
    expect(img.getAttribute('style')).toBe('border:0;' + BLOCKED_IMAGE_STYLE);
    expect(img.getAttribute('class')).toBe('logo');
    expect(img.getAttribute('width')).toBe('10');
  });

  it.each([
    '<img src="images/a.png">',
    '<img src="data:image/png;base64,AAAA">',
    '<img src="cid:logo@x">',
    '<img src="blob:http://127.0.0.1/1">',
    '<p>see https://t.test/a.png and url(https://t.test/b.png)</p>',
    '<a href="https://t.test/">link</a>',
  ])('leaves %s untouched', (html) => {
    expect(blockRemoteImages(html)).toBe(html);
  });

  it.each([
    { name: 'unquoted src', html: '<img src=https://t.test/a.png>', attr: ['img', 'data-blocked-src'] },
    { name: 'scheme-relative src', html: "<img src='//t.test/a.png'>", attr: ['img', 'data-blocked-src'] },
    { name: 'srcset', html: '<img src="a.png" srcset="https://t.test/a2.png 2x">', attr: ['img', 'data-blocked-srcset'] },
    { name: 'picture source', html: '<picture><source srcset="https://t.test/a.webp"><img src="a.png"></picture>', attr: ['source', 'data-blocked-srcset'] },
    { name: 'background attribute', html: '<table background="https://t.test/bg.png"><tr><td>x</td></tr></table>', attr: ['table', 'data-blocked-background'] },
    { name: 'video poster', html: '<video poster="https://t.test/p.png"></video>', attr: ['video', 'data-blocked-poster'] },
    { name: 'link', html: '<link rel="stylesheet" href="https://t.test/s.css">', attr: ['link', 'data-blocked-href'] },
    { name: 'base', html: '<base href="https://t.test/">', attr: ['base', 'data-blocked-href'] },
    { name: 'nested frame', html: '<iframe src="https://t.test/f"></iframe>', attr: ['iframe', 'data-blocked-src'] },
    { name: 'frame document', html: '<iframe srcdoc="<img src=https://t.test/a.png>"></iframe>', attr: ['iframe', 'data-blocked-srcdoc'] },
    { name: 'object data', html: '<object data="https://t.test/o.svg"></object>', attr: ['object', 'data-blocked-data'] },
    { name: 'svg image', html: '<svg><image href="https://t.test/i.png"/></svg>', attr: ['image', 'data-blocked-href'] },
    { name: 'svg paint url', html: '<svg><rect fill="url(https://t.test/p.svg#g)"/></svg>', attr: ['rect', 'data-blocked-fill'] },
    { name: 'meta refresh', html: '<meta http-equiv="refresh" content="0; url=https://t.test/">', attr: ['meta', 'data-blocked-content'] },
  ])('parks $name', ({ html, attr: [selector, parked] }) => {
    const element = parse(blockRemoteImages(html)).querySelector(selector)!;
    expect(element.hasAttribute(parked)).toBe(true);
    expect(element.getAttribute(parked.replace('data-blocked-', '')) ?? '').not.toMatch(/t\.test/);
  });

  it('removes remote url()s from style attributes and style elements but not from text', () => {
    const html =
      '<style>body{background:url("https://t.test/bg.png")} @import "https://t.test/s.css";</style>' +
      '<div style="background-image:url(https://t.test/d.png);color:red">url(https://t.test/visible)</div>';
    const doc = parse(blockRemoteImages(html));
    expect(doc.querySelector('style')!.textContent).not.toMatch(/t\.test/);
    expect(doc.querySelector('div')!.getAttribute('style')).toBe('background-image: none ;color:red');
    expect(doc.querySelector('div')!.textContent).toBe('url(https://t.test/visible)');
  });

  it('does not let a later duplicate src take over once the first is blocked', () => {
    const img = parse(blockRemoteImages('<img src="https://t.test/a.png" src="https://t.test/b.png">')).querySelector('img')!;
    expect(img.getAttribute('src')).toBe(blockedImagePlaceholder);
  });

  it('finds tags inside svg style elements, where they are markup', () => {
    // The engine ends the svg at <img> and loads it; the real-engine table checks the load.
    expect(blockRemoteImages('<svg><style><img src="https://t.test/a.png"></style></svg>')).toContain('data-blocked-src="https://t.test/a.png"');
  });

  it('copes with large unterminated input', () => {
    const tail = '<img src="https://t.test/a.png" alt="' + 'x'.repeat(200_000);
    expect(blockRemoteImages('<p>ok</p>' + tail)).toBe('<p>ok</p>' + tail);
    const manyOpen = '<style>'.repeat(20_000) + 'a{background:url(https://t.test/a.png)}';
    expect(blockRemoteImages(manyOpen)).not.toMatch(/t\.test/);
  });
});

describe('prepareFrameHtml', () => {
  const block = (sheet: string) => `<base target="_blank"><style>${sheet}</style>`;

  it.each([
    { name: 'after the first exact <head>', html: '<html><head><title>t</title></head><body>x</body></html>', out: `<html><head>${block(frameLightStyles)}<title>t</title></head><body>x</body></html>` },
    { name: 'a new head after an exact <html>', html: '<html lang="en"><html><body>x</body></html>', out: `<html lang="en"><html><head>${block(frameLightStyles)}</head><body>x</body></html>` },
    { name: 'in front of a fragment', html: '<p>x</p>', out: `${block(frameLightStyles)}<p>x</p>` },
    { name: 'in front of an upper-case document', html: '<HTML><HEAD></HEAD><BODY>x</BODY></HTML>', out: `${block(frameLightStyles)}<HTML><HEAD></HEAD><BODY>x</BODY></HTML>` },
    { name: 'not into a comment that mentions <head>', html: '<!-- <head> --><p>x</p>', out: `${block(frameLightStyles)}<!-- <head> --><p>x</p>` },
  ])('puts the sheet $name', ({ html, out }) => {
    expect(prepareFrameHtml(html, true)).toBe(out);
  });

  it.each([
    { dark: false, html: '<p>x</p>', sheet: frameLightStyles },
    { dark: true, html: '<p>x</p>', sheet: frameDarkStyles },
    { dark: true, html: '<table bgcolor="#fff"><tr><td>x</td></tr></table>', sheet: frameInvertStyles },
    { dark: true, html: '<div style="background-image:url(a.png)">x</div>', sheet: frameDarkStyles },
  ])('chooses the sheet for dark=$dark and $html', ({ dark, html, sheet }) => {
    expect(prepareFrameHtml(html, true, dark)).toContain(`<style>${sheet}</style>`);
  });

  it('opens every link in a new window and turns javascript: links into about:blank#', () => {
    const doc = parse(prepareFrameHtml('<a href="javascript:steal()" target="_self" rel="opener">x</a>', false));
    const a = doc.querySelector('a')!;
    expect(a.getAttribute('href')).toBe('about:blank#steal()');
    expect(a.getAttribute('target')).toBe('_blank');
    expect(a.getAttribute('rel')).toBe('noopener noreferrer');
  });

  it('blocks remote images only while they are not allowed', () => {
    const html = '<img src="https://t.test/a.png">';
    expect(prepareFrameHtml(html, false)).toContain('data-blocked-src="https://t.test/a.png"');
    expect(prepareFrameHtml(html, true)).toContain('<img src="https://t.test/a.png">');
  });
});
