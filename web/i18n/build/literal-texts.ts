// Finds user-visible texts written as literals instead of catalogue keys: words between tags
// and in the visible attributes of a component's template (title, placeholder, aria-label,
// alt, label), string literals handed to whatever reports to the user (toasts, the report
// helpers that pass texts on to them, browser dialogs), texts set on an element from script
// (title, aria-label, text content), and prose that a function returns or that an object hands
// on as a text field (formatters, option lists, confirmation settings). Product names and key
// names that every language writes alike are the only words left alone.
import { sep } from 'node:path';
import ts from 'typescript';
import { clientSources } from './key-usage';

export interface LiteralText {
  file: string;
  line: number;
  text: string;
}

/** A run of at least two letters: what makes a text something a person reads. */
const WORDS = /\p{L}{2,}/u;
/** Texts the same in every language: the product's name, key names and units. */
const UNTRANSLATED = new Set(['Velmora Mail', 'Velmora', 'Enter', 'Shift', 'Ctrl', 'Esc', 'Tab', 'KB', 'MB', 'GB', 'Cc', 'Bcc', 'SMTP', 'POP3', 'IMAP', 'Sieve', 'PDF']);

const isCatalogueKey = (text: string) => /^[A-Za-z][\w-]*(\.[\w-]+)+$/.test(text);
/** The kinds of toast, passed as the first argument of `showToast`. */
const TOAST_KINDS = new Set(['success', 'error', 'info', 'warning']);
const isReadable = (text: string) =>
  WORDS.test(text) && !UNTRANSLATED.has(text.trim()) && !TOAST_KINDS.has(text.trim()) && !isCatalogueKey(text.trim());

const lineAt = (source: string, index: number) => source.slice(0, index).split('\n').length;

/** The template of a single-file component, with its offset in the file. */
function templateOf(source: string): { text: string; offset: number } | null {
  const open = /<template(\s[^>]*)?>/.exec(source);
  const close = source.lastIndexOf('</template>');
  if (!open || close < open.index) return null;
  const offset = open.index + open[0].length;
  return { text: source.slice(offset, close), offset };
}

const TAG = /<\/?[A-Za-z][^\s/>]*(?:\s+[^\s=/>]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))?)*\s*\/?>/g;
const VISIBLE_ATTRIBUTES = ['title', 'placeholder', 'aria-label', 'alt', 'label', 'aria-description'];
const STATIC_ATTRIBUTE = new RegExp(`\\s(${VISIBLE_ATTRIBUTES.join('|')})="([^"]*)"`, 'g');
const BOUND_ATTRIBUTE = new RegExp(`\\s(?::|v-bind:)(${VISIBLE_ATTRIBUTES.join('|')})="([^"]*)"`, 'g');
/** Any other bound attribute or prop, whose quoted texts count only when they read as prose. */
const OTHER_BOUND_ATTRIBUTE = new RegExp(`\\s(?::|v-bind:)(?!(?:${VISIBLE_ATTRIBUTES.join('|')}|class|style|key)=)([\\w-]+)="([^"]*)"`, 'g');
/** Quoted strings inside a bound expression. */
const QUOTED = /'((?:[^'\\]|\\.)*)'|"((?:[^"\\]|\\.)*)"|`((?:[^`\\]|\\.)*)`/g;

/** Quoted texts of an expression that are meant to be read (not keys, not inside `t(…)`-like calls). */
function readableQuotes(expression: string): string[] {
  const texts: string[] = [];
  for (const match of expression.matchAll(QUOTED)) {
    const text = match[1] ?? match[2] ?? match[3] ?? '';
    // A key asked of the catalogue through t, $t or te.
    const before = expression.slice(0, match.index).trimEnd();
    if (/(?:^|[^\w$])\$?te?\($/.test(before)) continue;
    // A value compared against is data, not a text: provider === 'google'.
    const after = expression.slice(match.index + match[0].length).trimStart();
    if (/[=!]==?$/.test(before) || /^[=!]==?/.test(after)) continue;
    // Template literal pieces: only the fixed text counts.
    const fixed = match[3] !== undefined ? text.replace(/\$\{[^}]*\}/g, ' ') : text;
    if (isReadable(fixed)) texts.push(text);
  }
  return texts;
}

export function findTemplateLiterals(source: string, file: string): LiteralText[] {
  const template = templateOf(source);
  if (!template) return [];
  const found: LiteralText[] = [];
  const at = (index: number, text: string) => found.push({ file, line: lineAt(source, template.offset + index), text: text.trim() });
  // Drop comments, and the contents of <style>/<script> blocks that may sit inside the template.
  const text = template.text.replace(/<!--[\s\S]*?-->|<(style|script)\b[\s\S]*?<\/\1>/g, (block) => block.replace(/[^\n]/g, ' '));

  // Words between tags, without their {{ … }} interpolations. A tag's quoted attribute values
  // may hold ">" (a comparison), so tags are matched whole.
  let textStart = 0;
  for (const tag of text.matchAll(TAG)) {
    const between = text.slice(textStart, tag.index);
    const words = between.replace(/\{\{[\s\S]*?\}\}/g, ' ').replace(/&\w+;/g, ' ');
    if (isReadable(words)) at(textStart, between.replace(/\s+/g, ' '));
    textStart = tag.index + tag[0].length;
  }
  // Quoted texts inside {{ … }}: {{ open ? 'Less' : 'More' }}.
  for (const match of text.matchAll(/\{\{([\s\S]*?)\}\}/g)) {
    for (const quoted of readableQuotes(match[1])) at(match.index, `{{ '${quoted}' }}`);
  }
  for (const match of text.matchAll(STATIC_ATTRIBUTE)) {
    if (isReadable(match[2])) at(match.index, `${match[1]}="${match[2]}"`);
  }
  for (const match of text.matchAll(BOUND_ATTRIBUTE)) {
    for (const quoted of readableQuotes(match[2])) at(match.index, `:${match[1]} '${quoted}'`);
  }
  for (const match of text.matchAll(OTHER_BOUND_ATTRIBUTE)) {
    for (const quoted of readableQuotes(match[2])) {
      if (isReturnedProse(quoted.replace(/\$\{[^}]*\}/g, HOLE), quoted.includes('${'))) at(match.index, `:${match[1]} '${quoted}'`);
    }
  }
  return found;
}

/**
 * Calls that report to the user: any receiver's success/error/info/warning (the toast store, a
 * section's `reports`, a service's notifier), the toast helpers by name, and any call whose first
 * argument is a kind of report (`show('success', 'Saved')`). The console is not the user.
 */
const REPORT_FORMS = [
  // Not the console, and not a build step's `this.error` (a build plugin stopping the build).
  String.raw`(?<!(?:^|[^\w$.])(?:console|this))\s*\.\s*(?:success|error|info|warning|successWithAction|showToast)`,
  String.raw`\btoast(?:Success|Error|Info|Warning|SuccessWithAction)`,
  String.raw`\bshowToast`,
  String.raw`\b[\w$]+(?=\(\s*['"](?:success|error|info|warning)['"]\s*,)`,
];
const REPORT_CALL = new RegExp(`(?:${REPORT_FORMS.join('|')})\\s*\\(`, 'g');

/** The text of a call's arguments, from just after its opening parenthesis. */
function callArguments(source: string, start: number): string {
  let depth = 1;
  let quote: string | null = null;
  for (let i = start; i < source.length; i += 1) {
    const char = source[i];
    if (quote) {
      if (char === '\\') i += 1;
      else if (char === quote) quote = null;
    } else if (char === "'" || char === '"' || char === '`') quote = char;
    else if (char === '(') depth += 1;
    else if (char === ')' && (depth -= 1) === 0) return source.slice(start, i);
  }
  return source.slice(start);
}

export function findReportLiterals(source: string, file: string): LiteralText[] {
  const found: LiteralText[] = [];
  for (const match of source.matchAll(REPORT_CALL)) {
    const args = callArguments(source, match.index + match[0].length);
    for (const text of readableQuotes(args)) found.push({ file, line: lineAt(source, match.index), text });
  }
  return found;
}

/** Where interpolated values sat in a template literal's fixed text. */
const HOLE = '\u0000';

/**
 * Whether a literal a function returns reads as prose: a word of letters standing alone between
 * spaces (not a key cap, unit or acronym), and either capitalised, one of several words, or set
 * between interpolated values (`${days}d left`). Class lists, slugs, ids, keys, markup, styles and
 * addresses ('bg-red-500', 'inbox', `tpl-${now}`, 'a.b', '<div>', 'color:red;') are not.
 */
function isReturnedProse(fixed: string, interpolated: boolean): boolean {
  if (isCatalogueKey(fixed.trim()) || /[<>{}=;]|:\/\//.test(fixed)) return false;
  const words = fixed
    .split(/\s+/)
    .map((token) => token.replace(/^[("'“„«]+|[)"'”“»,.:;!?…]+$/gu, ''))
    .filter((token) => /^\p{L}{2,}$/u.test(token) && !UNTRANSLATED.has(token) && !/^\p{Lu}+$/u.test(token));
  if (words.length === 0) return false;
  return interpolated || words.length > 1 || /^\p{Lu}/u.test(words[0]);
}

/**
 * A literal left alone on purpose: the statement holding it carries an `untranslated:` comment
 * saying why (protocol text, what goes out in a message), or the function promises to return
 * one of a fixed set of literals (data such as service folder names).
 */
function isDeclaredUntranslated(node: ts.Node, tree: ts.SourceFile): boolean {
  for (let at: ts.Node | undefined = node; at && !ts.isSourceFile(at); at = at.parent) {
    const comments = ts.getLeadingCommentRanges(tree.text, at.getFullStart()) ?? [];
    if (comments.some((range) => /\buntranslated:/.test(tree.text.slice(range.pos, range.end)))) return true;
    if (ts.isFunctionLike(at)) {
      const type = at.type;
      const literal = (member: ts.TypeNode) => ts.isLiteralTypeNode(member) && ts.isStringLiteral(member.literal);
      if (type && (literal(type) || (ts.isUnionTypeNode(type) && type.types.every(literal)))) return true;
    }
  }
  return false;
}

/** The script of a module, or the `<script>` blocks of a component with their offsets. */
function scriptsOf(source: string, file: string): { text: string; offset: number }[] {
  if (!file.endsWith('.vue')) return [{ text: source, offset: 0 }];
  return [...source.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((match) => ({
    text: match[1],
    offset: match.index + match[0].indexOf('>') + 1,
  }));
}

const COMPARISONS = new Set([
  ts.SyntaxKind.EqualsEqualsEqualsToken,
  ts.SyntaxKind.ExclamationEqualsEqualsToken,
  ts.SyntaxKind.EqualsEqualsToken,
  ts.SyntaxKind.ExclamationEqualsToken,
  ts.SyntaxKind.InKeyword,
]);

/** Whether a literal is data rather than a text: handed to a call, compared against, or a key. */
function isDataPosition(node: ts.Node): boolean {
  const parent = node.parent;
  if ((ts.isCallExpression(parent) || ts.isNewExpression(parent)) && parent.arguments?.includes(node as ts.Expression)) return true;
  if (ts.isBinaryExpression(parent) && COMPARISONS.has(parent.operatorToken.kind)) return true;
  if (ts.isElementAccessExpression(parent) && parent.argumentExpression === node) return true;
  if (ts.isPropertyAssignment(parent) && parent.name === node) return true;
  if (ts.isCaseClause(parent)) return true;
  return false;
}

/** Prose literals within what a function returns; nested functions are read on their own. */
function proseWithin(expression: ts.Expression, found: (node: ts.Node, text: string) => void, argument = false): void {
  // A text handed straight to a call that shows it sits where data usually does.
  const isData = (node: ts.Node) => !(argument && node === expression) && isDataPosition(node);
  const visit = (node: ts.Node): void => {
    if (ts.isFunctionLike(node) || ts.isTypeNode(node)) return;
    if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) {
      if (!isData(node) && isReturnedProse(node.text, false)) found(node, node.text);
      return;
    }
    if (ts.isTemplateExpression(node)) {
      const fixed = [node.head.text, ...node.templateSpans.map((span) => span.literal.text)].join(HOLE);
      if (!isData(node) && isReturnedProse(fixed, true)) found(node, node.getText().slice(1, -1));
      node.templateSpans.forEach((span) => visit(span.expression));
      return;
    }
    ts.forEachChild(node, visit);
  };
  visit(expression);
}

/** Object fields that hold what a person reads: `{ value: 7, label: 'Last 7 days' }`, a dialog's texts. */
const TEXT_FIELDS = new Set([
  'label',
  'title',
  'text',
  'message',
  'description',
  'placeholder',
  'body',
  'confirmText',
  'cancelText',
  'ariaLabel',
  'aria-label',
  'hint',
  'heading',
  'tooltip',
]);
/** Element properties and attributes whose value is read or heard by the user. */
const SHOWN_PROPERTIES = new Set(['title', 'ariaLabel', 'ariaDescription', 'placeholder', 'alt', 'textContent', 'innerText', 'label']);
const SHOWN_ATTRIBUTES = new Set(['title', 'aria-label', 'aria-description', 'placeholder', 'alt', 'label']);
/** The browser's own dialogs. */
const BROWSER_DIALOGS = new Set(['alert', 'confirm', 'prompt']);

const nameOf = (name: ts.Node): string | null =>
  ts.isIdentifier(name) || ts.isStringLiteral(name) || ts.isPrivateIdentifier(name) ? name.text : null;

/**
 * The text a script call puts on screen: `el.setAttribute('title', 'x')`, `window.alert('x')`,
 * and the fallback of `failureText(failure, 'x')`, shown when the failure says nothing itself.
 */
function shownByCall(call: ts.CallExpression): ts.Expression | undefined {
  const callee = call.expression;
  const name = ts.isPropertyAccessExpression(callee) ? callee.name.text : ts.isIdentifier(callee) ? callee.text : null;
  if (name === 'failureText') return call.arguments[1];
  if (name === 'setAttribute') {
    const [attribute, value] = call.arguments;
    return attribute && ts.isStringLiteral(attribute) && SHOWN_ATTRIBUTES.has(attribute.text) ? value : undefined;
  }
  const onWindow = ts.isIdentifier(callee) || (ts.isPropertyAccessExpression(callee) && /^(window|globalThis)$/.test(callee.expression.getText()));
  return name && onWindow && BROWSER_DIALOGS.has(name) ? call.arguments[0] : undefined;
}

/**
 * Prose that script hands to the screen: what functions return, the text fields of object
 * literals (option lists, dialog settings), texts set on an element, and the browser's dialogs.
 */
export function findReturnedLiterals(source: string, file: string): LiteralText[] {
  const found: LiteralText[] = [];
  for (const script of scriptsOf(source, file)) {
    const tree = ts.createSourceFile(file.replace(/\.vue$/, '.ts'), script.text, ts.ScriptTarget.Latest, true);
    const seen = new Set<number>();
    const at = (node: ts.Node, text: string) => {
      const start = node.getStart(tree);
      if (seen.has(start) || isDeclaredUntranslated(node, tree)) return;
      seen.add(start);
      found.push({ file, line: lineAt(source, script.offset + start), text });
    };
    const visit = (node: ts.Node): void => {
      if (ts.isReturnStatement(node) && node.expression) proseWithin(node.expression, at);
      else if (ts.isArrowFunction(node) && !ts.isBlock(node.body)) proseWithin(node.body, at);
      else if (ts.isPropertyAssignment(node) && TEXT_FIELDS.has(nameOf(node.name) ?? '')) proseWithin(node.initializer, at);
      else if (
        ts.isBinaryExpression(node) &&
        node.operatorToken.kind === ts.SyntaxKind.EqualsToken &&
        ts.isPropertyAccessExpression(node.left) &&
        SHOWN_PROPERTIES.has(node.left.name.text)
      ) {
        proseWithin(node.right, at);
      } else if (ts.isCallExpression(node)) {
        const shown = shownByCall(node);
        if (shown) proseWithin(shown, at, true);
      }
      ts.forEachChild(node, visit);
    };
    visit(tree);
  }
  return found;
}

/** Modules that never reach the screen: build steps and the stand-ins unit tests use. */
const OFF_SCREEN = /^(i18n\/build|public)\/|(^|\/)(test-fixture|route-stub)\.ts$/;

/** Every literal user-visible text under `root`, by file path relative to it. */
export function scanLiteralTexts(root: string): LiteralText[] {
  return clientSources(root).flatMap(({ file, source }) => [
    ...(file.endsWith('.vue') ? findTemplateLiterals(source, file) : []),
    ...(OFF_SCREEN.test(file.split(sep).join('/')) ? [] : [...findReportLiterals(source, file), ...findReturnedLiterals(source, file)]),
  ]);
}
