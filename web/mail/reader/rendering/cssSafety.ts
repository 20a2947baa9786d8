// Keeps mail declarations inside the mail (a style attribute, or the declarations of one
// rule of a parsed sheet): fixed and sticky positioning becomes static, and while remote
// content is blocked every remote url() or address string is replaced by "none" (which makes the
// declaration that held it draw nothing).
//
// The text is tokenised the way the engine's style parser does (escapes, comments,
// strings, url tokens), so escaped or split spellings are caught, and only the spans of
// offending tokens are rewritten: everything else stays byte for byte. Linear in the input.

import { isRemoteUrl } from './urls';

type Kind =
  | 'ws'
  | 'comment'
  | 'string'
  | 'url'
  | 'badurl'
  | 'function'
  | 'ident'
  | 'at'
  | 'hash'
  | 'number'
  | 'colon'
  | 'semicolon'
  | '{'
  | '}'
  | '('
  | ')'
  | '['
  | ']'
  | 'delim';

interface Token {
  kind: Kind;
  start: number;
  end: number;
  /** Decoded name (ident, function, at-keyword) or contents (string, url). */
  value: string;
}

const isNewline = (c: string) => c === '\n' || c === '\r' || c === '\f';
const isWhitespace = (c: string) => c === ' ' || c === '\t' || isNewline(c);
// Character classes by code, not by pattern: these run once or more per character.
const isHex = (c: string) => {
  const code = c.length === 1 ? c.charCodeAt(0) : -1;
  return (code >= 48 && code <= 57) || (code >= 65 && code <= 70) || (code >= 97 && code <= 102);
};
const isDigit = (c: string) => c >= '0' && c <= '9';
const isNameStart = (c: string) => {
  const code = c.charCodeAt(0);
  return (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || code === 95 || code >= 0x80;
};
const isNameChar = (c: string) => isNameStart(c) || isDigit(c) || c === '-';

function tokenise(css: string): Token[] {
  const tokens: Token[] = [];
  const n = css.length;
  let i = 0;

  const validEscape = (at: number) => css[at] === '\\' && at + 1 <= n && !isNewline(css[at + 1] ?? '');
  const startsIdent = (at: number) => {
    const c = css[at] ?? '';
    if (c === '-') {
      const next = css[at + 1] ?? '';
      return isNameStart(next) || next === '-' || validEscape(at + 1);
    }
    return isNameStart(c) || validEscape(at);
  };
  // Reads the escape whose backslash is at css[at]; returns the character and the next index.
  const readEscape = (at: number): [string, number] => {
    let j = at + 1;
    if (j >= n) return ['\uFFFD', j];
    if (!isHex(css[j])) return [css[j], j + 1];
    let hex = '';
    while (j < n && hex.length < 6 && isHex(css[j])) hex += css[j++];
    if (j < n && isWhitespace(css[j])) j += css[j] === '\r' && css[j + 1] === '\n' ? 2 : 1;
    const code = parseInt(hex, 16);
    const valid = code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
    return [valid ? String.fromCodePoint(code) : '\uFFFD', j];
  };
  const readName = (at: number): [string, number] => {
    let name = '';
    let j = at;
    while (j < n) {
      if (isNameChar(css[j])) name += css[j++];
      else if (validEscape(j)) {
        const [ch, next] = readEscape(j);
        name += ch;
        j = next;
      } else break;
    }
    return [name, j];
  };
  const push = (kind: Kind, start: number, end: number, value = '') => tokens.push({ kind, start, end, value });

  while (i < n) {
    const start = i;
    const c = css[i];
    if (c === '/' && css[i + 1] === '*') {
      const close = css.indexOf('*/', i + 2);
      i = close < 0 ? n : close + 2;
      push('comment', start, i);
    } else if (isWhitespace(c)) {
      while (i < n && isWhitespace(css[i])) i++;
      push('ws', start, i);
    } else if (c === '"' || c === "'") {
      let value = '';
      i++;
      while (i < n && css[i] !== c) {
        if (isNewline(css[i])) break; // a bad string ends before the line break
        if (css[i] === '\\') {
          if (i + 1 < n && isNewline(css[i + 1])) {
            i += 2;
            continue;
          }
          const [ch, next] = readEscape(i);
          value += ch;
          i = next;
        } else value += css[i++];
      }
      if (css[i] === c) i++;
      push('string', start, i, value);
    } else if (isDigit(c) || ((c === '.' || c === '+' || c === '-') && isDigit(css[i + 1] ?? ''))) {
      i++;
      while (i < n && (isDigit(css[i]) || css[i] === '.')) i++;
      if (startsIdent(i)) i = readName(i)[1];
      else if (css[i] === '%') i++;
      push('number', start, i);
    } else if (startsIdent(i)) {
      const [name, afterName] = readName(i);
      i = afterName;
      if (css[i] !== '(') {
        push('ident', start, i, name);
      } else if (name.toLowerCase() !== 'url') {
        i++;
        push('function', start, i, name);
      } else {
        let j = i + 1;
        while (j < n && isWhitespace(css[j])) j++;
        if (css[j] === '"' || css[j] === "'") {
          i++;
          push('function', start, i, name);
        } else {
          // An unquoted url token runs to ")"; anything malformed makes it a bad url.
          let value = '';
          let bad = false;
          i = j;
          while (i < n && css[i] !== ')') {
            const ch = css[i];
            if (isWhitespace(ch)) {
              let k = i;
              while (k < n && isWhitespace(css[k])) k++;
              if (k >= n || css[k] === ')') {
                i = k;
                break;
              }
              bad = true;
              i = k;
            } else if (ch === '"' || ch === "'" || ch === '(') {
              bad = true;
              i++;
            } else if (ch === '\\') {
              if (validEscape(i)) {
                const [decoded, next] = readEscape(i);
                value += decoded;
                i = next;
              } else {
                bad = true;
                i++;
              }
            } else {
              value += ch;
              i++;
            }
          }
          if (css[i] === ')') i++;
          push(bad ? 'badurl' : 'url', start, i, value);
        }
      }
    } else if (c === '@' && startsIdent(i + 1)) {
      const [name, next] = readName(i + 1);
      i = next;
      push('at', start, i, name);
    } else if (c === '#' && (isNameChar(css[i + 1] ?? '') || validEscape(i + 1))) {
      const [name, next] = readName(i + 1);
      i = next;
      push('hash', start, i, name);
    } else {
      i++;
      const single: Record<string, Kind> = {
        ':': 'colon',
        ';': 'semicolon',
        '{': '{',
        '}': '}',
        '(': '(',
        ')': ')',
        '[': '[',
        ']': ']',
      };
      push(single[c] ?? 'delim', start, i, c);
    }
  }
  return tokens;
}

const SAFE_POSITIONS = new Set(['static', 'relative', 'absolute', 'inherit', 'initial', 'unset', 'revert', 'revert-layer']);
const OPENERS: Partial<Record<Kind, true>> = { function: true, '(': true, '[': true, '{': true };
const CLOSERS: Partial<Record<Kind, true>> = { ')': true, ']': true, '}': true };

const isBlank = (t: Token) => t.kind === 'ws' || t.kind === 'comment';

/**
 * For every opening token, the index just past the token that closes its block (the end of
 * the text when none does); computed in one pass so that skipping a block never rescans it.
 */
function blockEnds(tokens: Token[]): Int32Array {
  const ends = new Int32Array(tokens.length).fill(tokens.length);
  const open: number[] = [];
  for (let k = 0; k < tokens.length; k++) {
    if (OPENERS[tokens[k].kind]) open.push(k);
    else if (CLOSERS[tokens[k].kind] && open.length > 0) ends[open.pop()!] = k + 1;
  }
  return ends;
}

/** remote[k] = how many of tokens[0..k) are remote url tokens or address strings, so any span is checked at once. */
function remoteCounts(tokens: Token[]): Int32Array {
  const counts = new Int32Array(tokens.length + 1);
  for (let k = 0; k < tokens.length; k++) {
    const t = tokens[k];
    counts[k + 1] = counts[k] + ((t.kind === 'url' || t.kind === 'string') && isRemoteUrl(t.value) ? 1 : 0);
  }
  return counts;
}

export interface MailCssOptions {
  /** Replace remote url()s and address strings by "none". */
  blockRemote: boolean;
}

/** Text that could hold nothing this module rewrites: no escapes, quotes, url() or positions. */
const NOTHING_TO_REWRITE = /\\|["']|url\(|position/i;

/** Plain declarations of a position that stays: common in mail and never rewritten. */
const PLAIN_SAFE_POSITION = /position\s*:\s*(?:static|relative|absolute)\s*(?:;|$)/gi;

export interface MailCssResult {
  css: string;
  /** Whether a remote url() or address string was replaced (what "Load images" would bring back). */
  blockedRemote: boolean;
}

export function sanitizeMailCss(css: string, options: MailCssOptions): string {
  return sanitizeMailCssReporting(css, options).css;
}

export function sanitizeMailCssReporting(css: string, options: MailCssOptions): MailCssResult {
  const unchanged = { css, blockedRemote: false };
  if (!css || !NOTHING_TO_REWRITE.test(css) || !NOTHING_TO_REWRITE.test(css.replace(PLAIN_SAFE_POSITION, ';'))) return unchanged;
  const tokens = tokenise(css);
  const ends = blockEnds(tokens);
  const skipBlock = (open: number) => ends[open];
  const remote = options.blockRemote ? remoteCounts(tokens) : null;
  const holdsRemote = (from: number, to: number) => remote !== null && remote[to] - remote[from] > 0;
  const edits: { start: number; end: number; text: string; remote: boolean }[] = [];
  const edit = (from: number, to: number, text: string, remote = false) => {
    const start = tokens[from].start;
    // A wider edit swallows the ones made inside it.
    while (edits.length > 0 && edits[edits.length - 1].start >= start) edits.pop();
    edits.push({ start, end: tokens[to - 1].end, text, remote });
  };

  let i = 0;
  while (i < tokens.length) {
    const t = tokens[i];
    if (t.kind === 'ident' && t.value.toLowerCase() === 'position') {
      let k = i + 1;
      while (k < tokens.length && isBlank(tokens[k])) k++;
      if (tokens[k]?.kind === 'colon') {
        k++;
        const valueTokens: Token[] = [];
        let end = k;
        while (end < tokens.length && !['semicolon', '}', '{'].includes(tokens[end].kind) && !(tokens[end].kind === 'delim' && tokens[end].value === '!')) {
          if (!isBlank(tokens[end])) valueTokens.push(tokens[end]);
          end = OPENERS[tokens[end].kind] ? skipBlock(end) : end + 1;
        }
        const safe = valueTokens.length === 1 && valueTokens[0].kind === 'ident' && SAFE_POSITIONS.has(valueTokens[0].value.toLowerCase());
        if (!safe && valueTokens.length > 0) {
          edit(i, end, 'position:static');
          i = end;
          continue;
        }
      }
    }

    if (options.blockRemote) {
      if (holdsRemote(i, i + 1)) {
        edit(i, i + 1, ' none ', true);
      } else if (t.kind === 'function' && ['url', 'src'].includes(t.value.toLowerCase())) {
        const end = skipBlock(i);
        if (holdsRemote(i + 1, end)) {
          edit(i, end, ' none ', true);
          i = end;
          continue;
        }
      }
    }
    i++;
  }

  if (edits.length === 0) return unchanged;
  let out = '';
  let at = 0;
  let blockedRemote = false;
  for (const e of edits) {
    out += css.slice(at, e.start) + e.text;
    at = e.end;
    blockedRemote ||= e.remote;
  }
  return { css: out + css.slice(at), blockedRemote };
}

/** Whether the text holds a remote url() or address string (for attributes that take CSS values). */
export function cssHasRemoteUrl(css: string): boolean {
  return sanitizeMailCssReporting(css, { blockRemote: true }).blockedRemote;
}

/** Every address the text names: url tokens and the strings given to url() or src(). */
export function cssAddresses(css: string): string[] {
  const tokens = tokenise(css);
  const addresses: string[] = [];
  let inAddressFunction = 0;
  for (const t of tokens) {
    if (t.kind === 'url') addresses.push(t.value);
    else if (t.kind === 'function') inAddressFunction = ['url', 'src'].includes(t.value.toLowerCase()) ? 1 : inAddressFunction && inAddressFunction + 1;
    else if (t.kind === '(' && inAddressFunction) inAddressFunction++;
    else if (t.kind === ')' && inAddressFunction) inAddressFunction--;
    else if (t.kind === 'string' && inAddressFunction) addresses.push(t.value);
  }
  return addresses;
}
