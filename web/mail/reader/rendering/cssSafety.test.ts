import { describe, expect, it } from 'vitest';
import { sanitizeMailCss } from './cssSafety';
import { isRemoteUrl, srcsetIsRemote } from './urls';

const sheet = (css: string, blockRemote = true) => sanitizeMailCss(css, { blockRemote, sheet: true });
const decl = (css: string, blockRemote = true) => sanitizeMailCss(css, { blockRemote, sheet: false });

describe('isRemoteUrl and srcsetIsRemote', () => {
  it.each([
    ['https://x.test/a.png', true],
    ['HTTP://x.test/a.png', true],
    ['  \t//x.test/a.png', true],
    ['ht\ntp://x.test/a.png', true],
    ['\\\\x.test\\a.png', true],
    ['/\\x.test/a.png', true],
    ['images/a.png', false],
    ['/images/a.png', false],
    ['data:image/png;base64,AAAA//8=', false],
    ['cid:part1@x', false],
    ['blob:http://127.0.0.1/uuid', false],
  ])('%j remote: %s', (url, remote) => {
    expect(isRemoteUrl(url)).toBe(remote);
  });

  it.each([
    ['a.png 1x, b.png 2x', false],
    ['data:image/png;base64,AA,BB 1x', false],
    ['a.png 1x,https://x.test/b.png 2x', true],
    ['a.png (max-width: 10px) 1x, //x.test/b.png 2x', true],
  ])('srcset %j remote: %s', (srcset, remote) => {
    expect(srcsetIsRemote(srcset)).toBe(remote);
  });
});

describe('sanitizeMailCss', () => {
  it.each([
    { name: 'url() unquoted', css: 'a{background:url(https://t.test/1.png) no-repeat}', out: 'a{background: none  no-repeat}' },
    { name: 'url() quoted', css: "a{background:url( 'https://t.test/1.png' )}", out: 'a{background: none }' },
    { name: 'escaped url function', css: 'a{background:u\\72l(https://t.test/1.png)}', out: 'a{background: none }' },
    { name: 'escaped scheme inside a string', css: 'a{background:url("\\68ttps://t.test/1.png")}', out: 'a{background: none }' },
    { name: 'image-set strings', css: 'a{background-image:image-set("https://t.test/1.png" 1x)}', out: 'a{background-image:image-set( none  1x)}' },
    { name: 'font source', css: '@font-face{font-family:x;src:url(//t.test/f.woff)}', out: '@font-face{font-family:x;src: none }' },
    { name: 'import always goes', css: '@import "https://t.test/a.css";b{color:red}', out: 'b{color:red}' },
    { name: 'import with url and media', css: '@IMPORT url(x.css) screen;b{color:red}', out: 'b{color:red}' },
    { name: 'host rule', css: ':host{position:fixed;inset:0}p{margin:0}', out: 'p{margin:0}' },
    { name: 'escaped host inside media', css: '@media screen{:\\68OST(.x){display:none}p{margin:0}}', out: '@media screen{p{margin:0}}' },
    { name: 'host-context in a list', css: 'p, :host-context(body) {color:red} b{}', out: ' b{}' },
    { name: 'nested host rule', css: 'p{color:red; :host &{display:none}}', out: 'p{color:red; }' },
    { name: 'relative and data urls stay', css: 'a{background:url(img/a.png)} b{background:url(data:image/png;base64,AA==)}', out: 'a{background:url(img/a.png)} b{background:url(data:image/png;base64,AA==)}' },
    { name: 'comments hide nothing', css: 'a{background:/**/url(https://t.test/1.png)}', out: 'a{background:/**/ none }' },
    { name: 'nested url functions', css: 'a{b:url("x" url("y" url("https://t.test/z")))}c{d:url("e")}', out: 'a{b: none }c{d:url("e")}' },
    { name: 'unclosed nested url functions', css: 'a{b:url("x" url("https://t.test/z" url("y"', out: 'a{b: none ' },
    { name: 'unclosed nested local url functions', css: 'a{b:url("x" url("y" url("z"', out: 'a{b:url("x" url("y" url("z"' },
  ])('style sheet: $name', ({ css, out }) => {
    expect(sheet(css)).toBe(out);
  });

  it.each([
    { css: 'position:fixed;top:0', out: 'position:static;top:0' },
    { css: 'POSITION : STICKY', out: 'position:static' },
    { css: 'position: f\\69xed', out: 'position:static' },
    { css: 'position: var(--p)', out: 'position:static' },
    { css: 'position:fixed !important', out: 'position:static!important' },
    { css: 'position: relative; left: 3px', out: 'position: relative; left: 3px' },
    { css: '--position: fixed', out: '--position: fixed' },
  ])('positions in $css', ({ css, out }) => {
    expect(decl(css, false)).toBe(out);
  });

  it('keeps remote addresses when remote content is allowed, but never the host rules or imports', () => {
    const css = '@import url(https://t.test/a.css);:host{color:red}a{background:url(https://t.test/1.png)}';
    expect(sheet(css, false)).toBe('a{background:url(https://t.test/1.png)}');
  });

  it('handles unterminated strings, urls and blocks without hanging or keeping remote parts', () => {
    expect(decl('background:url(https://t.test/1.png')).toBe('background: none ');
    expect(decl('background:url("https://t.test/1.png')).toBe('background: none ');
    expect(sheet(':host{color:red')).toBe('');
    const big = 'a{' + 'color:red;'.repeat(50_000) + 'background:url("https://t.test/x';
    expect(sheet(big).endsWith('background: none ')).toBe(true);
  });
});
