// Frame rendering: the mail's own document, cleaned as text, for a sandboxed frame.

import { BLOCKED_IMAGE_TITLE, blockedImagePlaceholder, withBlockedImageStyle } from './blockedImage';
import { BLOCKED_ATTRIBUTE_PREFIX, attributeAction, sanitizeMailStyleSheet } from './remoteContent';
import { type HtmlAttribute, makeAttribute, scanHtml, serializeStartTag } from './htmlScanner';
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

/** Drops event handlers and neutralises javascript: addresses; null when nothing changed. */
function stripTag(attributes: HtmlAttribute[]): HtmlAttribute[] | null {
  let changed = false;
  const kept: HtmlAttribute[] = [];
  for (const attribute of attributes) {
    if (attribute.name.startsWith('on')) {
      changed = true;
      continue;
    }
    const value = neutraliseScriptUrl(attribute.value);
    if (value !== attribute.value) {
      changed = true;
      kept.push(makeAttribute(attribute.name, value));
    } else {
      kept.push(attribute);
    }
  }
  return changed ? kept : null;
}

/** Applies the remote-content rules to a tag's attributes; null when nothing changed. */
function blockTag(tag: string, attributes: HtmlAttribute[]): HtmlAttribute[] | null {
  let changed = false;
  let blockedImage = false;
  const kept: HtmlAttribute[] = [];
  for (const attribute of attributes) {
    const action = attributeAction(tag, attribute.name, attribute.value, true);
    if (action.kind === 'keep') {
      kept.push(attribute);
      continue;
    }
    changed = true;
    if (action.kind === 'replace') {
      kept.push(makeAttribute(attribute.name, action.value));
    } else if (action.kind === 'park') {
      kept.push({ ...attribute, name: BLOCKED_ATTRIBUTE_PREFIX + attribute.name, raw: BLOCKED_ATTRIBUTE_PREFIX + attribute.raw });
    } else {
      blockedImage = true;
      kept.push(makeAttribute('data-blocked-src', attribute.value), makeAttribute('src', blockedImagePlaceholder));
    }
  }
  if (!blockedImage) return changed ? kept : null;
  // The blocked look replaces any title and extends any style, next to the source.
  const style = makeAttribute('style', withBlockedImageStyle(kept.find((a) => a.name === 'style')?.value ?? null));
  const rest = kept.filter((a) => a.name !== 'style' && a.name !== 'title');
  rest.splice(rest.findIndex((a) => a.name === 'src') + 1, 0, style, makeAttribute('title', BLOCKED_IMAGE_TITLE));
  return rest;
}

const LINK_ATTRIBUTES = [makeAttribute('target', '_blank'), makeAttribute('rel', 'noopener noreferrer')];

interface FrameRewrite {
  strip: boolean;
  block: boolean;
  links: boolean;
}

interface RewriteResult {
  text: string;
  /** Where the first exact "<head>" and "<html>" tags end in the text, or -1. */
  headEnd: number;
  htmlEnd: number;
}

/**
 * One pass over the markup: start tags are rebuilt when a rule changes them (later
 * duplicates of an attribute are dropped then: the engine ignores them, and renaming the
 * first must not wake them); style content is cleaned as CSS; text is left as written.
 */
function rewriteFrameMarkup(html: string, rules: FrameRewrite): RewriteResult {
  const parts: string[] = [];
  let length = 0;
  let headEnd = -1;
  let htmlEnd = -1;
  let inScript = false;
  let styleDepth = 0;
  const emit = (text: string) => {
    parts.push(text);
    length += text.length;
  };
  for (const token of scanHtml(html)) {
    if (rules.strip) {
      if (inScript) {
        if (token.kind === 'end' && token.name === 'script') inScript = false;
        continue;
      }
      if ((token.kind === 'start' || token.kind === 'end') && token.name === 'script') {
        // From the start tag to the end tag, or to the end of input, as the engine takes it.
        inScript = token.kind === 'start';
        continue;
      }
    }
    const text = html.slice(token.start, token.end);
    if (token.kind === 'start') {
      const { unique, hadDuplicates } = firstOfEach(token.attributes);
      let attributes = unique;
      let changed = hadDuplicates;
      if (rules.strip) {
        const stripped = stripTag(attributes);
        if (stripped) [attributes, changed] = [stripped, true];
      }
      if (rules.block) {
        const blocked = blockTag(token.name, attributes);
        if (blocked) [attributes, changed] = [blocked, true];
      }
      if (rules.links && token.name === 'a') [attributes, changed] = [[...LINK_ATTRIBUTES, ...attributes], true];
      emit(changed ? serializeStartTag(token.rawName, attributes, token.selfClosing) : text);
      if (headEnd < 0 && text === '<head>') headEnd = length;
      if (htmlEnd < 0 && text === '<html>') htmlEnd = length;
      if (token.name === 'style' && !token.selfClosing) styleDepth++;
    } else if (token.kind === 'end') {
      if (token.name === 'style' && styleDepth > 0) styleDepth--;
      emit(text);
    } else if (token.kind === 'text' && rules.block && (token.rawOf === 'style' || styleDepth > 0)) {
      emit(sanitizeMailStyleSheet(text, true));
    } else {
      emit(text);
    }
  }
  return { text: parts.join(''), headEnd, htmlEnd };
}

/** Removes script elements, event-handler attributes and javascript: addresses from the markup. */
export function stripActiveContent(html: string): string {
  return html ? rewriteFrameMarkup(html, { strip: true, block: false, links: false }).text : '';
}

/**
 * Keeps everything remote from loading: image sources take the blocked-image look, other
 * loading attributes move to data-blocked-* and remote url()s in styles become "none".
 */
export function blockRemoteImages(html: string): string {
  return html ? rewriteFrameMarkup(html, { strip: false, block: true, links: false }).text : '';
}

/** The frame's document text for a mail body. */
export function prepareFrameHtml(html: string, allowImages: boolean, dark = false): string {
  const source = html ?? '';
  const sheet = `<base target="_blank"><style>${frameStylesByTheme[chooseMailTheme(source, dark)]}</style>`;
  const { text, headEnd, htmlEnd } = rewriteFrameMarkup(source, { strip: true, block: !allowImages, links: true });
  // The sheet goes after the first exact "<head>", else into a new head after an exact
  // "<html>", else in front of everything.
  if (headEnd >= 0) return text.slice(0, headEnd) + sheet + text.slice(headEnd);
  if (htmlEnd >= 0) return text.slice(0, htmlEnd) + `<head>${sheet}</head>` + text.slice(htmlEnd);
  return sheet + text;
}
