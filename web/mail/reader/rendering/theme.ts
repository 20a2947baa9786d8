// Light, dark, or the mail's own colours inverted in the dark theme.

import { isDarkColour, mailBodyColours } from './bodyColours';

export type MailTheme = 'light' | 'dark' | 'invert';

const BGCOLOR_ATTRIBUTE = /bgcolor\s*=/i;
const BACKGROUND_PROPERTY = /background(?:-color)?\s*:/i;
const COLOR_PROPERTY = /(?<![A-Za-z0-9_-])color\s*:/i;

/** Whether the raw mail sets its own colours (a bgcolor, a background or a text colour). */
export function hasOwnColors(html: string): boolean {
  return BGCOLOR_ATTRIBUTE.test(html) || BACKGROUND_PROPERTY.test(html) || COLOR_PROPERTY.test(html);
}

/**
 * Light in the light theme. In the dark theme a mail that paints its own body dark is drawn as
 * it is (turning it round would make it light); one with other colours of its own is turned
 * round; the rest takes the dark colours.
 */
export function chooseMailTheme(html: string, dark: boolean): MailTheme {
  if (!dark) return 'light';
  if (isDarkColour(mailBodyColours(html).background)) return 'dark';
  return hasOwnColors(html) ? 'invert' : 'dark';
}
