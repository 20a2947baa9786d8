// What happens to one attribute of mail markup, and to the mail's style sheets, while the
// sanitised tree is contained and (until images are allowed) kept from loading anything.

import { type MailCssResult, cssHasRemoteUrl, sanitizeMailCssReporting } from './cssSafety';
import { containMailStyleSheet } from './styleSheetContainment';
import { isRemoteUrl, srcsetIsRemote } from './urls';

export type AttributeAction =
  | { kind: 'keep' }
  /** Move the value to `data-blocked-<name>` so nothing loads until images are allowed. */
  | { kind: 'park' }
  /** An image source: the blocked-image look. */
  | { kind: 'blockImage' }
  /** A new value; `remote` when the change keeps something remote from loading. */
  | { kind: 'replace'; value: string; remote: boolean };

export const BLOCKED_ATTRIBUTE_PREFIX = 'data-blocked-';

const KEEP: AttributeAction = { kind: 'keep' };
const PARK: AttributeAction = { kind: 'park' };

/** Attributes whose address the engine fetches as soon as the element is drawn. */
const LOADING_ATTRIBUTES = new Set(['src', 'background', 'poster', 'lowsrc', 'dynsrc', 'data', 'codebase', 'manifest']);
const SRCSET_ATTRIBUTES = new Set(['srcset', 'imagesrcset']);
/** On these an href is a link the user follows, not a load. */
const LINK_ELEMENTS = new Set(['a', 'area']);

export function attributeAction(tag: string, name: string, value: string, blockRemote: boolean): AttributeAction {
  if (name === 'style') {
    const safe = sanitizeMailCssReporting(value, { blockRemote });
    return safe.css === value ? KEEP : { kind: 'replace', value: safe.css, remote: safe.blockedRemote };
  }
  if (!blockRemote) return KEEP;
  if (tag === 'img' && name === 'src') return isRemoteUrl(value) ? { kind: 'blockImage' } : KEEP;
  if (SRCSET_ATTRIBUTES.has(name)) return srcsetIsRemote(value) ? PARK : KEEP;
  if (LOADING_ATTRIBUTES.has(name)) return isRemoteUrl(value) ? PARK : KEEP;
  if (name === 'href' || name === 'xlink:href') return !LINK_ELEMENTS.has(tag) && isRemoteUrl(value) ? PARK : KEEP;
  // Presentation attributes that take CSS values (fill="url(…)", cursor, filter).
  if (value.includes('(') && cssHasRemoteUrl(value)) return PARK;
  return KEEP;
}

/** Style sheets of the mail: always kept inside the mail, remote loads removed while blocked. */
export function sanitizeMailStyleSheet(css: string, blockRemote: boolean): MailCssResult {
  return containMailStyleSheet(css, blockRemote);
}
