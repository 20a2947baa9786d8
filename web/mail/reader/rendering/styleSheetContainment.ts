// A mail's style sheet as the engine reads it: parsed into rules by the engine's own CSS
// parser, then written back from those rules. What the engine would act on is what is
// judged, so spellings that only its tokeniser understands (a "-->" or "<!--" before a
// rule, escapes, comments) cannot hide a rule. Imported sheets, remote fonts, rules aimed at
// the host element and rules the reader does not know are dropped; the declarations that
// stay go through the same checks as a style attribute.

import { type MailCssResult, cssAddresses, sanitizeMailCssReporting } from './cssSafety';

type RuleOwner = { cssRules: CSSRuleList; deleteRule(index: number): void };

const CSS_RULE_TYPE = { style: 1, import: 3, media: 4, fontFace: 5, keyframes: 7, keyframe: 8, supports: 12 } as const;

/** Whether a rule is of the engine's rule class `name` (the class may be missing on older engines). */
function isRule(rule: CSSRule, name: string, type?: number): boolean {
  const constructor = (globalThis as Record<string, unknown>)[name];
  if (typeof constructor === 'function' && rule instanceof (constructor as new () => CSSRule)) return true;
  return type !== undefined && rule.type === type;
}

/** The sheet parsed by the engine, never fetching: constructed sheets ignore imports, and an inert document loads nothing. */
function parseSheet(css: string): CSSStyleSheet | null {
  try {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(css);
    return sheet;
  } catch {
    // No constructable sheets here: read it through a style element of a document without a window.
  }
  try {
    const inert = document.implementation.createHTMLDocument('');
    const style = inert.createElement('style');
    style.textContent = css;
    inert.head.appendChild(style);
    return style.sheet;
  } catch {
    return null;
  }
}

const HOST_SELECTOR = /:host/i;

interface Walk {
  blockRemote: boolean;
  blockedRemote: boolean;
}

function containDeclarations(style: CSSStyleDeclaration, walk: Walk): void {
  const text = style.cssText;
  const safe = sanitizeMailCssReporting(text, { blockRemote: walk.blockRemote });
  walk.blockedRemote ||= safe.blockedRemote;
  if (safe.css !== text) style.cssText = safe.css;
}

/** A font face loads its sources whatever the image permission says: only embedded (data:) fonts stay. */
function fontLoadsFromElsewhere(rule: CSSRule): boolean {
  const source = (rule as CSSFontFaceRule).style?.getPropertyValue('src') ?? rule.cssText;
  return cssAddresses(source || rule.cssText).some((address) => !/^\s*data:/i.test(address));
}

/** Contains one rule in place; false when the rule must go. */
function containRule(rule: CSSRule, walk: Walk): boolean {
  if (isRule(rule, 'CSSStyleRule', CSS_RULE_TYPE.style)) {
    const styleRule = rule as CSSStyleRule;
    if (HOST_SELECTOR.test(styleRule.selectorText)) return false;
    containDeclarations(styleRule.style, walk);
    // Nested rules of a style rule.
    if (styleRule.cssRules) containRules(styleRule as unknown as RuleOwner, walk);
    return true;
  }
  if (isRule(rule, 'CSSNestedDeclarations')) {
    containDeclarations((rule as CSSRule & { style: CSSStyleDeclaration }).style, walk);
    return true;
  }
  if (isRule(rule, 'CSSFontFaceRule', CSS_RULE_TYPE.fontFace)) return !fontLoadsFromElsewhere(rule);
  if (
    isRule(rule, 'CSSMediaRule', CSS_RULE_TYPE.media) ||
    isRule(rule, 'CSSSupportsRule', CSS_RULE_TYPE.supports) ||
    isRule(rule, 'CSSLayerBlockRule') ||
    isRule(rule, 'CSSContainerRule')
  ) {
    containRules(rule as unknown as RuleOwner, walk);
    return true;
  }
  if (isRule(rule, 'CSSKeyframesRule', CSS_RULE_TYPE.keyframes)) {
    for (const frame of Array.from((rule as CSSKeyframesRule).cssRules)) {
      if (isRule(frame, 'CSSKeyframeRule', CSS_RULE_TYPE.keyframe)) containDeclarations((frame as CSSKeyframeRule).style, walk);
    }
    return true;
  }
  // Layer orders change nothing outside the mail; imports, pages, registered properties and
  // rules this reader does not know about go.
  return isRule(rule, 'CSSLayerStatementRule');
}

function containRules(owner: RuleOwner, walk: Walk): void {
  for (let i = owner.cssRules.length - 1; i >= 0; i--) {
    if (!containRule(owner.cssRules[i], walk)) owner.deleteRule(i);
  }
}

/**
 * The mail's style sheet kept inside the mail: no imports, no remote fonts, no host rules,
 * no fixed or sticky positions, and while `blockRemote` no remote url() or address string.
 */
export function containMailStyleSheet(css: string, blockRemote: boolean): MailCssResult {
  if (!css.trim()) return { css, blockedRemote: false };
  const sheet = parseSheet(css);
  if (!sheet) return { css: '', blockedRemote: false };
  const walk: Walk = { blockRemote, blockedRemote: false };
  containRules(sheet, walk);
  return { css: Array.from(sheet.cssRules, (rule) => rule.cssText).join('\n'), blockedRemote: walk.blockedRemote };
}
