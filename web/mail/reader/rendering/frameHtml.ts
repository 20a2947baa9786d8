// Frame rendering: the mail's whole document through the same sanitising road as inline
// rendering, with the frame's own style sheet and base put first into its head, serialised
// for a sandboxed frame.

import { sanitizeMail } from './sanitizer';
import { type MailTheme, chooseMailTheme } from './theme';
import { drawnBodyColours, mailBodyColours } from './bodyColours';

const FONT_STACK = "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, sans-serif";
const FRAME_BOX = 'margin:0!important;padding:0!important;height:auto!important;min-height:0!important;';

// The light and dark sheets force the background, so they force the body's text colour
// too: a mail's own body colour must never land on a background it did not choose.
export const frameLightStyles =
  `html,body{background:#ffffff!important;${FRAME_BOX}}` +
  `body{font-family:${FONT_STACK};font-size:14px;color:#374151!important;}` +
  'a{color:#2563eb;}';

export const frameDarkStyles =
  `html,body{background:#191d26!important;${FRAME_BOX}}` +
  `body{font-family:${FONT_STACK};font-size:14px;color:#dfe4ec!important;}` +
  'a{color:#3ecbe8;}' +
  'blockquote{border-left:3px solid #313848;color:#929aac;}';

export const frameInvertStyles =
  'html{background:#dbdfe7!important;filter:invert(1) hue-rotate(180deg);}' +
  `html,body{${FRAME_BOX}}` +
  `body{font-family:${FONT_STACK};font-size:14px;}` +
  'img,picture,video,svg{filter:invert(1) hue-rotate(180deg);}';

export const frameStylesByTheme: Record<MailTheme, string> = {
  light: frameLightStyles,
  dark: frameDarkStyles,
  invert: frameInvertStyles,
};

export interface FrameDocument {
  /** The frame's document text. */
  srcdoc: string;
  /** Whether something remote was kept from loading: what "Load images" would bring. */
  blocked: boolean;
}

/** The sanitised mail as a whole document whose head starts with a base (links open a new window) and the given sheet. */
export function mailFrameDocument(html: string, loadImages: boolean, sheet: string): FrameDocument {
  const { root, blocked } = sanitizeMail(html, { loadImages, wholeDocument: true });
  const doc = root.ownerDocument;
  let head = root.querySelector(':scope > head');
  if (!head) head = root.insertBefore(doc.createElement('head'), root.firstChild);
  const base = doc.createElement('base');
  base.setAttribute('target', '_blank');
  const style = doc.createElement('style');
  style.textContent = sheet;
  head.prepend(base, style);
  return { srcdoc: root.outerHTML, blocked };
}

/** The theme's sheet forces a background: a mail that paints its own body keeps that background and its text colour. */
function ownBodySheet(html: string): string {
  const own = drawnBodyColours(mailBodyColours(html));
  if (!own.background) return '';
  return `html,body{background:${own.background}!important;}body{color:${own.text}!important;}`;
}

/** The message view's frame document for a mail body, in the theme's frame sheet. */
export function prepareFrameDocument(html: string, allowImages: boolean, dark = false): FrameDocument {
  const source = html ?? '';
  return mailFrameDocument(source, allowImages, frameStylesByTheme[chooseMailTheme(source, dark)] + ownBodySheet(source));
}

/** The frame's document text for a mail body. */
export function prepareFrameHtml(html: string, allowImages: boolean, dark = false): string {
  return prepareFrameDocument(html, allowImages, dark).srcdoc;
}
