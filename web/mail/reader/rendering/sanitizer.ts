// Inline rendering: the mail sanitised by DOMPurify into a detached tree, kept inside its
// container and, until images are allowed, with nothing remote left to load.

import DOMPurify, { type Config } from 'dompurify';
import { BLOCKED_IMAGE_TITLE, blockedImagePlaceholder, withBlockedImageStyle } from './blockedImage';
import { BLOCKED_ATTRIBUTE_PREFIX, attributeAction, sanitizeMailStyleSheet } from './remoteContent';
import { sanitizeMailCss } from './cssSafety';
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

const FIXED_OR_STICKY = /position\s*:\s*(?:fixed|sticky)/gi;

let purifier: ReturnType<typeof DOMPurify> | null = null;

/** The component's own DOMPurify instance with the link and position hooks. */
export function mailBodyPurifier(): ReturnType<typeof DOMPurify> {
  if (purifier) return purifier;
  const instance = DOMPurify(window);
  instance.addHook('uponSanitizeAttribute', (node, data) => {
    // Object URLs stand in for cid: images; they pass on image sources only.
    if (node.nodeName === 'IMG' && data.attrName === 'src' && /^blob:/i.test(normaliseUrl(data.attrValue))) {
      data.forceKeepAttr = true;
    }
  });
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (!(node instanceof Element)) return;
    if (node.nodeName === 'A') {
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
    }
    const style = node.getAttribute('style');
    if (style) {
      const rewritten = sanitizeMailCss(style.replace(FIXED_OR_STICKY, 'position:static'), { blockRemote: false, sheet: false });
      if (rewritten !== style) node.setAttribute('style', rewritten);
    }
  });
  purifier = instance;
  return instance;
}

function blockImage(img: Element, src: string): void {
  img.setAttribute('data-blocked-src', src);
  img.setAttribute('src', blockedImagePlaceholder);
  img.setAttribute('title', BLOCKED_IMAGE_TITLE);
  img.setAttribute('style', withBlockedImageStyle(img.getAttribute('style')));
}

/** Blocks (or, with images allowed, only contains) what the sanitised tree would load or restyle. */
export function containMailTree(root: Element, loadImages: boolean): void {
  const blockRemote = !loadImages;
  for (const style of Array.from(root.querySelectorAll('style'))) {
    const css = style.textContent ?? '';
    const safe = sanitizeMailStyleSheet(css.replace(FIXED_OR_STICKY, 'position:static'), blockRemote);
    if (safe !== css) style.textContent = safe;
  }
  for (const element of Array.from(root.querySelectorAll('*'))) {
    const tag = element.localName;
    for (const attribute of Array.from(element.attributes)) {
      const action = attributeAction(tag, attribute.name, attribute.value, blockRemote);
      if (action.kind === 'replace') {
        element.setAttribute(attribute.name, action.value);
      } else if (action.kind === 'park') {
        element.removeAttribute(attribute.name);
        element.setAttribute(BLOCKED_ATTRIBUTE_PREFIX + attribute.name, attribute.value);
      } else if (action.kind === 'blockImage') {
        blockImage(element, attribute.value);
      }
    }
  }
}

/**
 * Sanitises the mail into a detached ".mail-body" container. The tree stays in the
 * sanitiser's inert document until the caller inserts it, so nothing loads before the
 * blocking has run.
 */
export function renderMailBody(html: string | null | undefined, loadImages: boolean, ownerDocument: Document = document): HTMLElement {
  const body = mailBodyPurifier().sanitize(html ?? '', mailBodySanitizerConfig) as unknown as HTMLElement;
  const container = body.ownerDocument.createElement('div');
  container.className = 'mail-body';
  while (body.firstChild) container.appendChild(body.firstChild);
  containMailTree(container, loadImages);
  return ownerDocument.adoptNode(container);
}
