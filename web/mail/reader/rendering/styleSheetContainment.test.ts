import { describe, expect, it } from 'vitest';
import { containMailStyleSheet } from './styleSheetContainment';

// The engine's serialisation differs between engines; the cases check what survives, not its spelling.
const contain = (css: string, blockRemote = true) => containMailStyleSheet(css, blockRemote);

describe('containMailStyleSheet', () => {
  it.each([
    { name: 'import', css: '@import "https://t.test/a.css";', gone: ['@import', 't.test'], kept: [] },
    { name: 'import after a CDC token', css: '-->@import url(https://t.test/a.css); b{color:red}', gone: ['@import', 't.test'], kept: [] },
    { name: 'import after a CDO token', css: '<!--@import url(https://t.test/a.css);', gone: ['@import', 't.test'], kept: [] },
    { name: 'host rule', css: ':host{position:fixed;inset:0} p{margin:0}', gone: ['host', 'fixed'], kept: ['p', 'margin'] },
    { name: 'escaped host inside media', css: '@media screen{:\\68OST(.x){display:none} p{margin:0}}', gone: ['host', 'none'], kept: ['@media', 'margin'] },
    { name: 'host-context in a selector list', css: 'p, :host-context(body) {color:red} b{color:blue}', gone: ['red', 'host'], kept: ['blue'] },
    { name: 'sticky position', css: '.bar{position: STICKY}', gone: ['sticky', 'STICKY'], kept: ['static'] },
    { name: 'remote font', css: '@font-face{font-family:x;src:url(https://f.test/x.woff)}', gone: ['@font-face', 'f.test'], kept: [] },
    { name: 'relative font', css: '@font-face{font-family:x;src:url(x.woff)}', gone: ['@font-face'], kept: [] },
    { name: 'embedded font', css: '@font-face{font-family:y;src:url(data:font/woff;base64,AA)}', gone: [], kept: ['@font-face', 'data:font/woff'] },
    { name: 'page and registered property', css: '@page{margin:0} @property --x{syntax:"<url>";inherits:false;initial-value:url(https://t.test/p.png)}', gone: ['@page', '@property', 't.test'], kept: [] },
  ])('$name', ({ css, gone, kept }) => {
    // Allowing images changes none of these.
    for (const blockRemote of [true, false]) {
      const out = contain(css, blockRemote).css;
      for (const text of gone) expect(out).not.toContain(text);
      for (const text of kept) expect(out).toContain(text);
    }
  });

  it.each([
    { name: 'a rule', css: 'a{background:url(https://t.test/1.png) no-repeat red}', kept: 'red' },
    { name: 'a keyframe', css: '@keyframes k{from{background-image:url(https://t.test/k.png)}}', kept: '@keyframes' },
  ])('blocks the remote background of $name until images are allowed', ({ css, kept }) => {
    const blocked = contain(css, true);
    expect(blocked.blockedRemote).toBe(true);
    expect(blocked.css).not.toContain('t.test');
    expect(blocked.css).toContain(kept);
    const allowed = contain(css, false);
    expect(allowed.blockedRemote).toBe(false);
    expect(allowed.css).toContain('https://t.test/');
  });

  it('leaves empty and unreadable text without rules', () => {
    expect(contain('', true)).toEqual({ css: '', blockedRemote: false });
    expect(contain('}}} {{{', true).css).not.toMatch(/[a-z]/i);
  });
});
