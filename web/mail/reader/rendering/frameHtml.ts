// Frame rendering: the mail's own document, cleaned as text, for a sandboxed frame.

import { BLOCKED_IMAGE_TITLE, blockedImagePlaceholder, withBlockedImageStyle } from './blockedImage';
import { BLOCKED_ATTRIBUTE_PREFIX, attributeAction, sanitizeMailStyleSheet } from './remoteContent';
import { type HtmlAttribute, type HtmlToken, makeAttribute, scanHtml, serializeStartTag } from './htmlScanner';
import { normaliseUrl } from './urls';
import { type MailTheme, chooseMailTheme } from './theme';

const FONT_STACK = "-apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, 'Helvetica Neue', Arial, sans-serif";
const FRAME_BOX = 'margin:0!important;padding:0!important;height:auto!important;min-height:0!important;';

export const frameLightStyles =
  `html,body{background:#ffffff!important;${FRAME_BOX}}` +
  `body{font-family:${FONT_STACK};font-size:14px;color:#374151;}` +
  'a{color:#2563eb;}';

export const frameDarkStyles =
  `html,body{background:#191d26!important;${FRAME_BOX}}` +
  `body{font-family:${FONT_STACK};font-size:14px;color:#dfe4ec;}` +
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

type TagRewrite = (tag: Extract<HtmlToken, { kind: 'start' }>) => HtmlAttribute[] | null;

/**
 * Rebuilds the text with start tags rewritten by `rewriteTag` (null keeps a tag as written)
 * and text spans passed through `rewriteText`. Later duplicates of an attribute are dropped
 * from rebuilt tags: the engine ignores them, and renaming the first must not wake them.
 */
function rewriteMarkup(html: string, tokens: HtmlToken[], rewriteTag: TagRewrite, rewriteText?: (text: string, token: HtmlToken, inStyle: boolean) => string): string {
  let out = '';
  let styleDepth = 0;
  for (const token of tokens) {
    const text = html.slice(token.start, token.end);
    if (token.kind === 'start') {
      const attributes = rewriteTag(token);
      out += attributes ? serializeStartTag(token.rawName, attributes, token.selfClosing) : text;
      if (token.name === 'style' && !token.selfClosing) styleDepth++;
    } else if (token.kind === 'end') {
      if (token.name === 'style' && styleDepth > 0) styleDepth--;
      out += text;
    } else if (token.kind === 'text' && rewriteText) {
      out += rewriteText(text, token, token.rawOf === 'style' || styleDepth > 0);
    } else {
      out += text;
    }
  }
  return out;
}

function firstOfEach(attributes: HtmlAttribute[]): { unique: HtmlAttribute[]; hadDuplicates: boolean } {
  const seen = new Set<string>();
  const unique = attributes.filter((a) => !seen.has(a.name) && (seen.add(a.name), true));
  return { unique, hadDuplicates: unique.length !== attributes.length };
}

const JAVASCRIPT_SCHEME = /^javascript:/i;

function neutraliseScriptUrl(value: string): string {
  const normalised = normaliseUrl(value);
  const cleaned = JAVASCRIPT_SCHEME.test(normalised) ? 'about:blank#' + normalised.slice('javascript:'.length) : value;
  return cleaned.replace(/\bjavascript:/gi, 'about:blank#');
}

/** Removes script elements, event-handler attributes and javascript: addresses from the markup. */
export function stripActiveContent(html: string): string {
  if (!html) return '';
  const tokens = scanHtml(html);
  // Drop every script element from its start tag to its end tag (or the end of the input,
  // which is what the engine would have taken as script).
  const kept: HtmlToken[] = [];
  let inScript = false;
  for (const token of tokens) {
    if (inScript) {
      if (token.kind === 'end' && token.name === 'script') inScript = false;
      continue;
    }
    if (token.kind === 'start' && token.name === 'script') {
      inScript = true;
      continue;
    }
    if (token.kind === 'end' && token.name === 'script') continue;
    kept.push(token);
  }
  return rewriteMarkup(html, kept, (tag) => {
    let changed = false;
    const { unique, hadDuplicates } = firstOfEach(tag.attributes);
    const attributes: HtmlAttribute[] = [];
    for (const attribute of unique) {
      if (attribute.name.startsWith('on')) {
        changed = true;
        continue;
      }
      const value = neutraliseScriptUrl(attribute.value);
      if (value !== attribute.value) {
        changed = true;
        attributes.push(makeAttribute(attribute.name, value));
      } else {
        attributes.push(attribute);
      }
    }
    return changed || hadDuplicates ? attributes : null;
  });
}

/**
 * Keeps everything remote from loading: image sources take the blocked-image look, other
 * loading attributes move to data-blocked-* and remote url()s in styles become "none".
 */
export function blockRemoteImages(html: string): string {
  if (!html) return '';
  return rewriteMarkup(
    html,
    scanHtml(html),
    (tag) => {
      let changed = false;
      const { unique, hadDuplicates } = firstOfEach(tag.attributes);
      const attributes: HtmlAttribute[] = [];
      let blockedImage = false;
      for (const attribute of unique) {
        const action = attributeAction(tag.name, attribute.name, attribute.value, true);
        if (action.kind === 'keep') {
          attributes.push(attribute);
          continue;
        }
        changed = true;
        if (action.kind === 'replace') {
          attributes.push(makeAttribute(attribute.name, action.value));
        } else if (action.kind === 'park') {
          attributes.push({ ...attribute, name: BLOCKED_ATTRIBUTE_PREFIX + attribute.name, raw: BLOCKED_ATTRIBUTE_PREFIX + attribute.raw });
        } else {
          blockedImage = true;
          attributes.push(makeAttribute('data-blocked-src', attribute.value), makeAttribute('src', blockedImagePlaceholder));
        }
      }
      if (blockedImage) {
        const styleAt = attributes.findIndex((a) => a.name === 'style');
        const style = makeAttribute('style', withBlockedImageStyle(styleAt >= 0 ? attributes[styleAt].value : null));
        const rest = attributes.filter((a) => a.name !== 'style' && a.name !== 'title');
        const srcAt = rest.findIndex((a) => a.name === 'src');
        rest.splice(srcAt + 1, 0, style, makeAttribute('title', BLOCKED_IMAGE_TITLE));
        return rest;
      }
      return changed || hadDuplicates ? attributes : null;
    },
    (text, _token, inStyle) => (inStyle ? sanitizeMailStyleSheet(text, true) : text),
  );
}

const LINK_ATTRIBUTES = [makeAttribute('target', '_blank'), makeAttribute('rel', 'noopener noreferrer')];

function openLinksInNewWindow(html: string): string {
  return rewriteMarkup(html, scanHtml(html), (tag) => (tag.name === 'a' ? [...LINK_ATTRIBUTES, ...tag.attributes] : null));
}

/** Puts the theme's sheet into the document head: after an exact "<head>", in a new head after an exact "<html>", else in front. */
function insertFrameSheet(html: string, sheet: string): string {
  const block = `<base target="_blank"><style>${sheet}</style>`;
  const tags = scanHtml(html).filter((t) => t.kind === 'start');
  const exact = (literal: string) => tags.find((t) => html.slice(t.start, t.end) === literal);
  const head = exact('<head>');
  if (head) return html.slice(0, head.end) + block + html.slice(head.end);
  const root = exact('<html>');
  if (root) return html.slice(0, root.end) + `<head>${block}</head>` + html.slice(root.end);
  return block + html;
}

/** The frame's document text for a mail body. */
export function prepareFrameHtml(html: string, allowImages: boolean, dark = false): string {
  const source = html ?? '';
  const theme = chooseMailTheme(source, dark);
  let text = stripActiveContent(source);
  if (!allowImages) text = blockRemoteImages(text);
  text = openLinksInNewWindow(text);
  return insertFrameSheet(text, frameStylesByTheme[theme]);
}
