// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { drawnBodyColours, isDarkColour, mailBodyColours } from './bodyColours';
import { chooseMailTheme } from './theme';

describe('the mail body\'s own colours', () => {
  it.each([
    { html: '<body bgcolor="#111111" text="#eee"><p>x</p></body>', dark: true },
    { html: '<body bgcolor="111111"><p>x</p></body>', dark: true },
    { html: '<body style="background:#222;color:white"><p>x</p></body>', dark: true },
    { html: '<body bgcolor="#fff7e6"><p>x</p></body>', dark: false },
    { html: '<body bgcolor="red;}body{display:none"><p>x</p></body>', dark: false },
    { html: '<p>no body of its own</p>', dark: false },
  ])('$html: dark background $dark', ({ html, dark }) => {
    expect(isDarkColour(mailBodyColours(html).background)).toBe(dark);
  });

  it('keeps only values the engine reads as colours, and gives a background alone a readable text', () => {
    expect(mailBodyColours('<body bgcolor="red;}body{display:none" text="#eeeeee"><p>x</p></body>').background).toBeNull();
    expect(drawnBodyColours({ background: '#111111', text: null }).text).toBe('#dfe4ec');
    expect(drawnBodyColours({ background: '#ffffff', text: null }).text).toBe('#374151');
  });

  it('draws a dark mail as it is in the dark theme and turns a light one with its own colours round', () => {
    expect(chooseMailTheme('<body bgcolor="#111111" text="#eeeeee"><p>x</p></body>', true)).toBe('dark');
    expect(chooseMailTheme('<body bgcolor="#fff7e6"><p>x</p></body>', true)).toBe('invert');
    expect(chooseMailTheme('<body bgcolor="#111111"><p>x</p></body>', false)).toBe('light');
  });
});
