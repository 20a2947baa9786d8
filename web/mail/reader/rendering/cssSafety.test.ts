import { describe, expect, it } from 'vitest';
import { cssAddresses, sanitizeMailCss } from './cssSafety';
import { isRemoteUrl, srcsetIsRemote } from './urls';

const decl = (css: string, blockRemote = true) => sanitizeMailCss(css, { blockRemote });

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
    { name: 'url() unquoted', css: 'background:url(https://t.test/1.png) no-repeat', out: 'background: none  no-repeat' },
    { name: 'url() quoted', css: "background:url( 'https://t.test/1.png' )", out: 'background: none ' },
    { name: 'escaped url function', css: 'background:u\\72l(https://t.test/1.png)', out: 'background: none ' },
    { name: 'escaped scheme inside a string', css: 'background:url("\\68ttps://t.test/1.png")', out: 'background: none ' },
    { name: 'image-set strings', css: 'background-image:image-set("https://t.test/1.png" 1x)', out: 'background-image:image-set( none  1x)' },
    { name: 'relative and data urls stay', css: 'background:url(img/a.png); border-image:url(data:image/png;base64,AA==)', out: 'background:url(img/a.png); border-image:url(data:image/png;base64,AA==)' },
    { name: 'comments hide nothing', css: 'background:/**/url(https://t.test/1.png)', out: 'background:/**/ none ' },
    { name: 'nested url functions', css: 'b:url("x" url("y" url("https://t.test/z")));d:url("e")', out: 'b: none ;d:url("e")' },
    { name: 'unclosed nested url functions', css: 'b:url("x" url("https://t.test/z" url("y"', out: 'b: none ' },
    { name: 'unclosed nested local url functions', css: 'b:url("x" url("y" url("z"', out: 'b:url("x" url("y" url("z"' },
  ])('declarations: $name', ({ css, out }) => {
    expect(decl(css)).toBe(out);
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

  it('keeps remote addresses when remote content is allowed', () => {
    expect(decl('background:url(https://t.test/1.png)', false)).toBe('background:url(https://t.test/1.png)');
  });

  it('handles unterminated strings, urls and blocks without hanging or keeping remote parts', () => {
    expect(decl('background:url(https://t.test/1.png')).toBe('background: none ');
    expect(decl('background:url("https://t.test/1.png')).toBe('background: none ');
    const big = 'color:red;'.repeat(50_000) + 'background:url("https://t.test/x';
    expect(decl(big).endsWith('background: none ')).toBe(true);
  });

  it('lists the addresses a value names, quoted, unquoted or escaped', () => {
    expect(cssAddresses('local(x), url(https://f.test/a.woff) format("woff"), u\\72l("//f.test/b.woff"), src("c.woff")')).toEqual([
      'https://f.test/a.woff',
      '//f.test/b.woff',
      'c.woff',
    ]);
  });
});
