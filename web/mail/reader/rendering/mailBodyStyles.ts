// The shadow root's own style sheet: the container's look in each theme.

import type { MailTheme } from './theme';

const FONT_STACK = "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, sans-serif";
const INVERT = 'invert(1) hue-rotate(180deg)';

const palette: Record<MailTheme, { text: string; background: string; link: string; quoteBorder: string; quoteText: string }> = {
  light: { text: '#374151', background: '#ffffff', link: '#2563eb', quoteBorder: '#d1d5db', quoteText: '#6b7280' },
  dark: { text: '#dfe4ec', background: '#191d26', link: '#3ecbe8', quoteBorder: '#313848', quoteText: '#929aac' },
  // Drawn light on a slightly grey page, then turned round as a whole.
  invert: { text: '#374151', background: '#dbdfe7', link: '#2563eb', quoteBorder: '#d1d5db', quoteText: '#6b7280' },
};

export function mailBodyStyles(theme: MailTheme): string {
  const p = palette[theme];
  const invert = theme === 'invert';
  return [
    ':host{display:block;contain:layout paint style;overflow:hidden;}',
    `.mail-body{font-family:${FONT_STACK};font-size:14px;line-height:1.45;word-break:break-word;overflow-x:auto;` +
      `color:${p.text};background:${p.background};${invert ? `filter:${INVERT};` : ''}}`,
    '.mail-body img{max-width:100%;height:auto;}',
    invert ? `.mail-body img,.mail-body picture,.mail-body video{filter:${INVERT};}` : '',
    '.mail-body table{max-width:100%;}',
    '.mail-body pre{white-space:pre-wrap;}',
    `.mail-body blockquote{margin:0.5em 0;padding-left:0.75em;border-left:3px solid ${p.quoteBorder};color:${p.quoteText};}`,
    `.mail-body a{color:${p.link};}`,
  ].join('\n');
}
