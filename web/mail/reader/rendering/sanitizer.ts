// Inline rendering: the mail sanitised by DOMPurify into a detached tree, kept inside its
// container and, until images are allowed, with nothing remote left to load.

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

let purifier: ReturnType<typeof DOMPurify> | null = null;
/** Whether the sanitising under way blocks remote content; set around each call. */
let blockingRemote = true;

function blockImage(img: Element, src: string): void {
  img.setAttribute('data-blocked-src', src);
  img.setAttribute('src', blockedImagePlaceholder);
  img.setAttribute('title', BLOCKED_IMAGE_TITLE);
  img.setAttribute('style', withBlockedImageStyle(img.getAttribute('style')));
}

/** Blocks (or, with images allowed, only contains) what one sanitised element would load or restyle. */
function containElement(element: Element, blockRemote: boolean): void {
  const tag = element.localName;
  const attributes = element.attributes;
  // Backwards: parking appends a data-blocked-* attribute behind the ones still to visit.
  for (let i = attributes.length - 1; i >= 0; i--) {
    const attribute = attributes[i];
    if (!attribute) continue;
    const { name, value } = attribute;
    const action = attributeAction(tag, name, value, blockRemote);
    if (action.kind === 'replace') {
      element.setAttribute(name, action.value);
    } else if (action.kind === 'park') {
      element.removeAttribute(name);
      element.setAttribute(BLOCKED_ATTRIBUTE_PREFIX + name, value);
    } else if (action.kind === 'blockImage') {
      blockImage(element, value);
    }
  }
}

/** The component's own DOMPurify instance with the link, position and containment hooks. */
export function mailBodyPurifier(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const instance = DOMPurify(window);
  instance.addHook('uponSanitizeAttribute', (node, data) => {
    // Object URLs stand in for cid: images; they pass on image sources only.
    if (data.attrName === 'src' && node.nodeName === 'IMG' && /^blob:/i.test(normaliseUrl(data.attrValue))) {
      data.forceKeepAttr = true;
    }
  });
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (!(node instanceof Element)) return;
    if (node.nodeName === 'A') {
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
    }
    // Fixed and sticky positions in style attributes are rewritten with the rest of the
    // declarations there, so each style is parsed and set at most once.
    if (node.hasAttributes()) containElement(node, blockingRemote);
  });
  purifier = instance;
  return instance;
}

/** Keeps the mail's style sheets inside the mail (no host rules, fixed or sticky positions) and, while blocked, free of remote loads. */
function containStyleSheets(root: Element, blockRemote: boolean): void {
  for (const style of Array.from(root.querySelectorAll('style'))) {
    const css = style.textContent ?? '';
    const safe = sanitizeMailStyleSheet(css, blockRemote);
    if (safe !== css) style.textContent = safe;
  }
}

/**
 * Sanitises the mail into a detached ".mail-body" container. The tree stays in the
 * sanitiser's inert document until the caller inserts it, so nothing loads before the
 * blocking has run.
 */
export function renderMailBody(html: string | null | undefined, loadImages: boolean, ownerDocument: Document = document): HTMLElement {
  const sanitizer = mailBodyPurifier();
  blockingRemote = !loadImages;
  const body = sanitizer.sanitize(html ?? '', mailBodySanitizerConfig) as unknown as HTMLElement;
  const container = body.ownerDocument.createElement('div');
  container.className = 'mail-body';
  while (body.firstChild) container.appendChild(body.firstChild);
  containStyleSheets(container, !loadImages);
  return ownerDocument.adoptNode(container);
}
