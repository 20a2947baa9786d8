// The one road for mail HTML: DOMPurify parses it with the engine into an inert document,
// and the hooks below keep what is left inside the mail and, until images are allowed,
// keep anything remote from loading. Inline rendering takes the body's content; frame
// rendering takes the whole document and serialises it for the frame.

import DOMPurify, { type Config } from 'dompurify';
import { BLOCKED_IMAGE_TITLE, blockedImagePlaceholder, withBlockedImageStyle } from './blockedImage';
import { BLOCKED_ATTRIBUTE_PREFIX, attributeAction, sanitizeMailStyleSheet } from './remoteContent';
import { normaliseUrl } from './urls';

export const MAIL_BODY_ALLOWED_URI =
  /^(?:(?:https?|mailto|tel|cid|data:image\/):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

export const mailBodySanitizerConfig = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: [
    'script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'form', 'input', 'button', 'textarea',
    'select', 'option', 'meta', 'link', 'base', 'noscript', 'template', 'slot', 'dialog', 'audio', 'video',
    'canvas', 'svg', 'math',
  ],
  FORBID_ATTR: ['autofocus', 'form', 'formaction', 'srcdoc', 'ping'],
  ADD_ATTR: ['target'],
  ALLOWED_URI_REGEXP: MAIL_BODY_ALLOWED_URI,
  WHOLE_DOCUMENT: false,
  RETURN_DOM: true,
  // Without this the parser moves a <style> that opens the body into the head, which the
  // sanitiser drops; mails that start with their style sheet would lose it.
  FORCE_BODY: true,
} satisfies Config;

/** The same rules over the mail's whole document (head, body and their attributes), for the frame. */
const mailDocumentSanitizerConfig = { ...mailBodySanitizerConfig, WHOLE_DOCUMENT: true, FORCE_BODY: false } satisfies Config;

/**
 * Where the reply's quote keeps what containment and blocking changed on an element (a JSON
 * map of attribute name to the mail's value, null for none), so the quote can be sent as
 * the mail had it.
 */
export const ORIGINAL_ATTRIBUTES = 'data-velmora-original';

interface SanitizeRun {
  blockRemote: boolean;
  /** Set by the hooks when blocking kept something remote from loading. */
  blocked: boolean;
  /** Frame documents turn javascript: links into inert about:blank# ones instead of dropping them. */
  inertScriptLinks: boolean;
  keepOriginals: boolean;
}

let purifier: ReturnType<typeof DOMPurify> | null = null;
/** The sanitising under way; set around each call (the hooks run synchronously inside it). */
let run: SanitizeRun = { blockRemote: true, blocked: false, inertScriptLinks: false, keepOriginals: false };
const inertLinks = new WeakMap<Element, string>();

const JAVASCRIPT_SCHEME = /^javascript:/i;

/** Blocks (or, with images allowed, only contains) what one sanitised element would load or restyle. */
function containElement(element: Element): void {
  const tag = element.localName;
  const attributes = element.attributes;
  const originals: Record<string, string | null> | null = run.keepOriginals ? {} : null;
  // The first value seen is the mail's own: later steps may have changed the attribute.
  const remember = (name: string) => {
    if (originals && !(name in originals)) originals[name] = element.getAttribute(name);
  };
  // Backwards: parking appends a data-blocked-* attribute behind the ones still to visit.
  for (let i = attributes.length - 1; i >= 0; i--) {
    const attribute = attributes[i];
    if (!attribute) continue;
    const { name, value } = attribute;
    const action = attributeAction(tag, name, value, run.blockRemote);
    if (action.kind === 'keep') continue;
    remember(name);
    if (action.kind === 'replace') {
      element.setAttribute(name, action.value);
      run.blocked ||= action.remote;
      continue;
    }
    run.blocked = true;
    if (action.kind === 'park') {
      element.removeAttribute(name);
      element.setAttribute(BLOCKED_ATTRIBUTE_PREFIX + name, value);
    } else {
      remember('title');
      remember('style');
      element.setAttribute('data-blocked-src', value);
      element.setAttribute('src', blockedImagePlaceholder);
      element.setAttribute('title', BLOCKED_IMAGE_TITLE);
      element.setAttribute('style', withBlockedImageStyle(element.getAttribute('style')));
    }
  }
  if (originals && Object.keys(originals).length > 0) element.setAttribute(ORIGINAL_ATTRIBUTES, JSON.stringify(originals));
}

/** The component's own DOMPurify instance with the link, position and containment hooks. */
export function mailBodyPurifier(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const instance = DOMPurify(window);
  instance.addHook('uponSanitizeAttribute', (node, data) => {
    const name = data.attrName;
    // The names the pipeline itself writes are never taken from the mail.
    if (name.startsWith(BLOCKED_ATTRIBUTE_PREFIX) || name === ORIGINAL_ATTRIBUTES) {
      data.keepAttr = false;
      return;
    }
    if (name === 'src' && node.nodeName === 'IMG' && /^blob:/i.test(normaliseUrl(data.attrValue))) {
      // Object URLs stand in for cid: images; they pass on image sources only.
      data.forceKeepAttr = true;
    } else if (name === 'href' && run.inertScriptLinks && JAVASCRIPT_SCHEME.test(normaliseUrl(data.attrValue))) {
      inertLinks.set(node, 'about:blank#' + normaliseUrl(data.attrValue).slice('javascript:'.length));
    }
  });
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (!(node instanceof Element)) return;
    if (node.nodeName === 'A' || node.nodeName === 'AREA') {
      const inert = inertLinks.get(node);
      if (inert !== undefined) node.setAttribute('href', inert);
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
    }
    // Fixed and sticky positions in style attributes are rewritten with the rest of the
    // declarations there, so each style is parsed and set at most once.
    if (node.hasAttributes()) containElement(node);
  });
  purifier = instance;
  return instance;
}

/** Keeps the mail's style sheets inside the mail (no host rules, fixed or sticky positions) and, while blocked, free of remote loads. */
function containStyleSheets(root: Element): void {
  for (const style of Array.from(root.querySelectorAll('style'))) {
    const css = style.textContent ?? '';
    const safe = sanitizeMailStyleSheet(css, run.blockRemote);
    if (safe.css !== css) style.textContent = safe.css;
    run.blocked ||= safe.blockedRemote;
  }
}

export interface SanitizeMailOptions {
  loadImages: boolean;
  /** The whole document (html element with head and body) rather than the body's content. */
  wholeDocument?: boolean;
  /** Record what was changed on each element (see ORIGINAL_ATTRIBUTES). */
  keepOriginals?: boolean;
}

export interface SanitizedMail {
  /** The body (or, for a whole document, the html element) in the sanitiser's inert document. */
  root: HTMLElement;
  /** Whether something remote was kept from loading: what "Load images" would bring. */
  blocked: boolean;
}

/**
 * Sanitises mail HTML on the engine's parser. The tree stays in an inert document, so
 * nothing loads before the blocking has run.
 */
export function sanitizeMail(html: string | null | undefined, options: SanitizeMailOptions): SanitizedMail {
  const sanitizer = mailBodyPurifier();
  run = {
    blockRemote: !options.loadImages,
    blocked: false,
    inertScriptLinks: options.wholeDocument === true,
    keepOriginals: options.keepOriginals === true,
  };
  const config = options.wholeDocument ? mailDocumentSanitizerConfig : mailBodySanitizerConfig;
  const sanitized = sanitizer.sanitize(html ?? '', config) as unknown as HTMLElement | null;
  const empty = document.implementation.createHTMLDocument('');
  const root = sanitized ?? (options.wholeDocument ? empty.documentElement : empty.body);
  containStyleSheets(root);
  return { root, blocked: run.blocked };
}

export interface RenderedMailBody {
  /** The ".mail-body" container, adopted by the caller's document but not yet inserted. */
  container: HTMLElement;
  blocked: boolean;
}

/** Sanitises the mail into a detached ".mail-body" container for a shadow root. */
export function renderMailBody(
  html: string | null | undefined,
  loadImages: boolean,
  ownerDocument: Document = document,
  keepOriginals = false,
): RenderedMailBody {
  const { root, blocked } = sanitizeMail(html, { loadImages, keepOriginals });
  const container = root.ownerDocument.createElement('div');
  container.className = 'mail-body';
  while (root.firstChild) container.appendChild(root.firstChild);
  return { container: ownerDocument.adoptNode(container), blocked };
}

/**
 * The HTML of a drawn (and perhaps edited) body with every recorded change undone, made in
 * an inert copy so that restored addresses load nothing here.
 */
export function originalMarkup(container: Element): string {
  const inert = document.implementation.createHTMLDocument('');
  const copy = inert.importNode(container, true) as Element;
  for (const element of Array.from(copy.querySelectorAll(`[${ORIGINAL_ATTRIBUTES}]`))) {
    let originals: Record<string, string | null> = {};
    try {
      originals = JSON.parse(element.getAttribute(ORIGINAL_ATTRIBUTES) ?? '{}') as Record<string, string | null>;
    } catch {
      // An edit broke the record: the element stays as shown.
    }
    for (const name of element.getAttributeNames()) {
      if (name.startsWith(BLOCKED_ATTRIBUTE_PREFIX) || name === ORIGINAL_ATTRIBUTES) element.removeAttribute(name);
    }
    for (const [name, value] of Object.entries(originals)) {
      if (value === null) element.removeAttribute(name);
      else element.setAttribute(name, value);
    }
  }
  return copy.innerHTML;
}
