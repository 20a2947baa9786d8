// @vitest-environment jsdom
// Parsed back with a standards DOM that, like the frame, loads nothing while parsing.
import { describe, expect, it } from 'vitest';
import './jsdom-sheets.testing';
import { frameDarkStyles, frameInvertStyles, frameLightStyles, prepareFrameDocument, prepareFrameHtml } from './frameHtml';

/** Parses the frame text the way the frame will, to check what the engine sees. */
const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');

/** Every place of the parsed frame document where t.test could still load from. */
function remoteLeft(srcdoc: string): string[] {
  const doc = parse(srcdoc);
  const found: string[] = [];
  for (const element of Array.from(doc.querySelectorAll('*'))) {
    for (const name of element.getAttributeNames()) {
      if (!name.startsWith('data-blocked-') && /t\.test/.test(element.getAttribute(name) ?? '')) found.push(`${element.localName}[${name}]`);
    }
    if (element.localName === 'style' && /t\.test/.test(element.textContent ?? '')) found.push('style sheet');
  }
  return found;
}

describe('prepareFrameDocument', () => {
  it.each([
    { name: 'a fragment', html: '<p>x</p>' },
    { name: 'a document with a head', html: '<html><head><title>t</title><style>p{color:red}</style></head><body>x</body></html>' },
    { name: 'an upper-case document', html: '<HTML><HEAD></HEAD><BODY>x</BODY></HTML>' },
    { name: 'a document whose comment mentions <head>', html: '<!-- <head> --><p>x</p>' },
  ])('puts the base and the sheet first into the head of $name', ({ html }) => {
    const head = parse(prepareFrameHtml(html, true)).head;
    expect(head.children[0].outerHTML).toBe('<base target="_blank">');
    expect(head.children[1].textContent).toBe(frameLightStyles);
    expect(head.querySelectorAll('base')).toHaveLength(1);
  });

  it('keeps the mail\'s own head styles and body attributes', () => {
    const doc = parse(prepareFrameHtml('<html><head><style>p{color:red}</style></head><body bgcolor="#eee"><p>x</p></body></html>', true));
    expect(doc.head.querySelectorAll('style')[1].textContent).toMatch(/^p ?\{ ?color: ?red;? ?\}$/);
    expect(doc.body.getAttribute('bgcolor')).toBe('#eee');
  });

  it.each([
    { dark: false, html: '<p>x</p>', sheet: frameLightStyles },
    { dark: true, html: '<p>x</p>', sheet: frameDarkStyles },
    { dark: true, html: '<table bgcolor="#fff"><tr><td>x</td></tr></table>', sheet: frameInvertStyles },
    { dark: true, html: '<div style="background-image:url(a.png)">x</div>', sheet: frameDarkStyles },
  ])('chooses the sheet for dark=$dark and $html', ({ dark, html, sheet }) => {
    expect(parse(prepareFrameHtml(html, true, dark)).head.children[1].textContent).toBe(sheet);
  });

  it('forces the text colour wherever it forces the background', () => {
    for (const sheet of [frameLightStyles, frameDarkStyles]) {
      expect(sheet).toMatch(/html,body\{background:#[0-9a-f]{6}!important/);
      expect(sheet).toMatch(/body\{[^}]*color:#[0-9a-f]{6}!important/);
    }
  });

  it('runs nothing, opens every link in a new window and turns javascript: links into about:blank#', () => {
    const doc = parse(
      prepareFrameHtml('<body onload="x()"><a href="javascript:steal()" target="_self" rel="opener">x</a><area href="https://t.test/" shape="rect"><script>x()</script><img src=a onerror=x()>', false),
    );
    const a = doc.querySelector('a')!;
    expect(a.getAttribute('href')).toBe('about:blank#steal()');
    expect([a.getAttribute('target'), a.getAttribute('rel')]).toEqual(['_blank', 'noopener noreferrer']);
    expect(doc.querySelector('area')?.getAttribute('target')).toBe('_blank');
    expect(doc.querySelectorAll('script')).toHaveLength(0);
    expect(doc.querySelectorAll('[onload], [onerror]')).toHaveLength(0);
  });

  // Markup whose parsing a scanner over the text gets wrong; the engine's own parser does not.
  it.each([
    { name: 'svg style with quoted character references', html: '<svg><style>p{background:url(&quot;https://t.test/a.png&quot;)}</style></svg><p>x</p>' },
    { name: 'svg style with an encoded url function', html: '<svg><style>p{background:&#117;rl(https://t.test/a.png)}</style></svg><p>x</p>' },
    { name: 'font with a colour leaving svg before a style', html: '<svg><font color=x><style>p{background:url(https://t.test/a.png)}</style><p>x</p>' },
    { name: 'an end p leaving svg before a style', html: '<svg></p><style>p{background:url(https://t.test/a.png)}</style><p>x</p>' },
    { name: 'math breakout before a style', html: '<math><mtext><table><mglyph><style><img src=https://t.test/a.png>' },
    { name: 'tag faked in a css comment', html: '<style>/* <img src="x"> */ p{background:url(https://t.test/a.png)}</style><p>x</p>' },
    { name: 'style text faking its own end', html: '<style>p{}</styl></style ><img src="https://t.test/a.png"><p>x</p>' },
    { name: 'comment hiding the end of a tag', html: '<!--><img src="https://t.test/a.png">--><p>x</p>' },
    { name: 'noscript holding markup', html: '<noscript><p title="</noscript><img src=https://t.test/a.png>"></noscript>' },
  ])('leaves nothing remote: $name', ({ html }) => {
    expect(remoteLeft(prepareFrameHtml(html, false))).toEqual([]);
  });

  it('reports what it blocked, for every kind of remote content', () => {
    const remote = [
      '<img src="https://t.test/a.png">',
      '<img srcset="https://t.test/a.png 1x">',
      '<table background="https://t.test/a.png"><tr><td>x</td></tr></table>',
      '<div style="background:url(//t.test/a.png)">x</div>',
      '<style>p{background:url(https://t.test/a.png)}</style><p>x</p>',
    ];
    for (const html of remote) expect(prepareFrameDocument(html, false).blocked, html).toBe(true);
    for (const html of ['<p>x</p><a href="https://t.test/">link</a>', '<img src="cid:a">', '<style>@import "https://t.test/s.css";</style>']) {
      expect(prepareFrameDocument(html, false).blocked, html).toBe(false);
    }
    expect(prepareFrameDocument(remote[0], true).blocked).toBe(false);
  });

  it('with images allowed loads images and backgrounds, and nothing else', () => {
    const html =
      '<img src="https://t.test/a.png"><div style="background:url(https://t.test/b.png)">x</div>' +
      '<iframe src="https://t.test/f"></iframe><object data="https://t.test/o"></object><embed src="https://t.test/e">' +
      '<link rel="stylesheet" href="https://t.test/s.css"><style>@import "https://t.test/i.css";</style>' +
      '<video poster="https://t.test/p.png"></video><svg><image href="https://t.test/s.png"/></svg><input type="image" src="https://t.test/i.png">';
    const doc = parse(prepareFrameHtml(html, true));
    expect(doc.querySelector('img')!.getAttribute('src')).toBe('https://t.test/a.png');
    expect(doc.querySelector('div')!.getAttribute('style')).toContain('https://t.test/b.png');
    expect(doc.querySelectorAll('iframe, object, embed, link, video, svg, input')).toHaveLength(0);
    expect(Array.from(doc.querySelectorAll('style')).some((s) => s.textContent!.includes('i.css'))).toBe(false);
  });
});
