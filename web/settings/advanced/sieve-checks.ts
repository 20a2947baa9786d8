// Syntax checks of a Sieve script that catch a broken hand edit before it reaches the service,
// read as the language's grammar reads a script: braces, commands and the require declaration
// count only outside quoted strings, "text:" blocks, "#" comments and bracketed comments. A
// script needs `require` only for the extensions it uses. The rest of the grammar is left to
// the service, whose answer to a save is shown.
import { ApiError } from '@/api';

type Translate = (key: string, params?: Record<string, unknown>) => string;

type Unclosed = 'string' | 'comment' | 'text';

interface ScriptShape {
  opens: number;
  closes: number;
  /** Commands, tests and tags outside strings and comments, lower-cased, in order. */
  words: string[];
  /** The extensions named by the require declarations. */
  required: Set<string>;
  unclosed: Unclosed | null;
}

/** Commands, tests and tags that belong to an extension, with the capability a script requires for them. */
const EXTENSION_OF: Readonly<Record<string, string>> = {
  fileinto: 'fileinto',
  reject: 'reject',
  ereject: 'ereject',
  vacation: 'vacation',
  envelope: 'envelope',
  body: 'body',
  setflag: 'imap4flags',
  addflag: 'imap4flags',
  removeflag: 'imap4flags',
  hasflag: 'imap4flags',
  set: 'variables',
  string: 'variables',
  date: 'date',
  currentdate: 'date',
  mailboxexists: 'mailbox',
  include: 'include',
  notify: 'enotify',
  addheader: 'editheader',
  deleteheader: 'editheader',
  duplicate: 'duplicate',
  ':copy': 'copy',
  ':regex': 'regex',
  ':value': 'relational',
  ':count': 'relational',
  ':create': 'mailbox',
};

/** The end of a "text:" block that starts at `from` (just after the colon), or -1 when it never ends. */
function endOfTextBlock(script: string, from: number): number {
  let lineEnd = script.indexOf('\n', from);
  if (lineEnd < 0) return -1;
  // The block is the lines after this one, up to a line holding a single dot.
  for (let lineStart = lineEnd + 1; lineStart <= script.length; lineStart = lineEnd + 1) {
    lineEnd = script.indexOf('\n', lineStart);
    const line = script.slice(lineStart, lineEnd < 0 ? script.length : lineEnd).replace(/\r$/, '');
    if (line === '.') return lineEnd < 0 ? script.length : lineEnd + 1;
    if (lineEnd < 0) return -1;
  }
  return -1;
}

/** One pass over the script. */
function scriptShape(script: string): ScriptShape {
  const shape: ScriptShape = { opens: 0, closes: 0, words: [], required: new Set(), unclosed: null };
  // Inside a require declaration its strings name extensions, up to its ";".
  let inRequire = false;
  const note = (token: string) => {
    shape.words.push(token);
    inRequire = token === 'require' || (inRequire && token !== ';');
  };
  let i = 0;
  while (i < script.length) {
    const ch = script[i];
    if (ch === '#') {
      const end = script.indexOf('\n', i);
      i = end < 0 ? script.length : end + 1;
    } else if (ch === '/' && script[i + 1] === '*') {
      const end = script.indexOf('*/', i + 2);
      if (end < 0) return { ...shape, unclosed: 'comment' };
      i = end + 2;
    } else if (ch === '"') {
      const start = i + 1;
      i += 1;
      while (i < script.length && script[i] !== '"') i += script[i] === '\\' ? 2 : 1;
      if (i >= script.length) return { ...shape, unclosed: 'string' };
      if (inRequire) shape.required.add(script.slice(start, i).toLowerCase());
      i += 1;
    } else if (/[A-Za-z_]/.test(ch)) {
      const word = /^[A-Za-z_][A-Za-z0-9_]*/.exec(script.slice(i, i + 256))![0];
      i += word.length;
      if (word.toLowerCase() === 'text' && script[i] === ':') {
        const end = endOfTextBlock(script, i + 1);
        if (end < 0) return { ...shape, unclosed: 'text' };
        i = end;
      } else {
        note(word.toLowerCase());
      }
    } else if (ch === ':' && /[A-Za-z_]/.test(script[i + 1] ?? '')) {
      const tag = /^:[A-Za-z_][A-Za-z0-9_]*/.exec(script.slice(i, i + 256))![0];
      i += tag.length;
      note(tag.toLowerCase());
    } else {
      if (ch === '{') shape.opens += 1;
      if (ch === '}') shape.closes += 1;
      if (ch === ';') note(ch);
      i += 1;
    }
  }
  return shape;
}

const UNCLOSED_KEYS: Record<Unclosed, string> = {
  string: 'advancedView.errorUnclosedString',
  comment: 'advancedView.errorUnclosedComment',
  text: 'advancedView.errorUnclosedText',
};

/** The problems found, in order; an empty or blank script has none. */
export function checkSieve(script: string, t: Translate): string[] {
  if (!script.trim()) return [];
  const shape = scriptShape(script);
  // Past an unclosed string or comment nothing can be counted.
  if (shape.unclosed) return [t(UNCLOSED_KEYS[shape.unclosed])];
  const errors: string[] = [];
  if (shape.opens !== shape.closes) errors.push(t('advancedView.errorUnbalancedBraces', { opens: shape.opens, closes: shape.closes }));
  // Each extension the script uses, once, in the order of first use.
  const missing = new Map<string, string>();
  for (const word of shape.words) {
    const extension = EXTENSION_OF[word];
    if (extension && !shape.required.has(extension) && !missing.has(extension)) missing.set(extension, word);
  }
  for (const [extension, word] of missing) errors.push(t('advancedView.errorMissingExtension', { command: word, extension }));
  return errors;
}

/** The service answers 404 for a mailbox without a script: that is an empty script, not a failure. */
export function meansNoScript(failure: unknown): boolean {
  return failure instanceof ApiError && failure.statusCode === 404;
}

/** How long ago the script was saved, as of the section's clock. */
export function lastSavedText(lastSavedAt: number, clock: number, t: Translate): string {
  const seconds = Math.max(0, Math.floor((clock - lastSavedAt) / 1000));
  if (seconds < 5) return t('advancedView.lastSavedJustNow');
  if (seconds < 60) return t('advancedView.lastSavedSeconds', { count: seconds });
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return t(minutes === 1 ? 'advancedView.lastSavedMinute' : 'advancedView.lastSavedMinutes', { count: minutes });
  const hours = Math.floor(minutes / 60);
  return t(hours === 1 ? 'advancedView.lastSavedHour' : 'advancedView.lastSavedHours', { count: hours });
}
