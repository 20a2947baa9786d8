// A linear scanner that splits mail HTML into tags and text the way the engine's HTML
// tokenizer does (quoted and unquoted attribute values, comments, raw-text elements,
// tags left open at the end), so the frame pipeline rewrites markup and never the text
// a reader sees.

export interface HtmlAttribute {
  /** Lower-cased name. */
  name: string;
  /** Decoded value ("" when the attribute has none). */
  value: string;
  /** The attribute exactly as written. */
  raw: string;
}

export type HtmlToken =
  | { kind: 'text'; start: number; end: number; /** the element whose raw content this is */ rawOf?: string }
  | { kind: 'start'; start: number; end: number; name: string; rawName: string; attributes: HtmlAttribute[]; selfClosing: boolean }
  | { kind: 'end'; start: number; end: number; name: string }
  /** Comments, doctypes and tags cut off by the end of the input (which draw nothing). */
  | { kind: 'other'; start: number; end: number };

/** Elements whose content the HTML parser takes as text up to their end tag. */
const RAW_TEXT_ELEMENTS = new Set(['script', 'style', 'xmp', 'iframe', 'noembed', 'noframes', 'textarea', 'title']);
/** HTML tags that end SVG or MathML content (a subset, so foreign content is never left early). */
const FOREIGN_BREAKOUTS = new Set(
  'b big blockquote body br center code dd div dl dt em embed h1 h2 h3 h4 h5 h6 head hr i img li listing menu meta nobr ol p pre ruby s small span strong strike sub sup table tt u ul var'.split(' '),
);

const NAMED_ENTITIES: Record<string, string> = {
  amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0', colon: ':', sol: '/', bsol: '\\', Tab: '\t', NewLine: '\n',
  lpar: '(', rpar: ')', period: '.', comma: ',', semi: ';', num: '#', excl: '!', quest: '?', equals: '=', commat: '@',
  percnt: '%', plus: '+', ast: '*', lowbar: '_', Hat: '^', grave: '`', lsqb: '[', rsqb: ']', lbrack: '[', rbrack: ']',
  lcub: '{', rcub: '}', lbrace: '{', rbrace: '}', verbar: '|', vert: '|', dollar: '$', hyphen: '\u2010',
};
const LEGACY_ENTITIES = new Set(['amp', 'lt', 'gt', 'quot', 'nbsp']);

/** Decodes character references in an attribute value (numeric ones and the ASCII names). */
export function decodeAttributeValue(value: string): string {
  if (!value.includes('&')) return value;
  return value.replace(/&(?:#[xX]([0-9a-fA-F]+);?|#(\d+);?|([A-Za-z][A-Za-z0-9]*)(;?))/g, (match, hex, dec, name, semi, offset, all: string) => {
    if (hex !== undefined || dec !== undefined) {
      const code = hex !== undefined ? parseInt(hex, 16) : parseInt(dec, 10);
      const valid = code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
      return valid ? String.fromCodePoint(code) : '\uFFFD';
    }
    const decoded = NAMED_ENTITIES[name];
    if (decoded === undefined) return match;
    if (semi) return decoded;
    const next = all[offset + match.length] ?? '';
    return LEGACY_ENTITIES.has(name) && !/[=A-Za-z0-9]/.test(next) ? decoded : match;
  });
}

export function encodeAttributeValue(value: string): string {
  return value.replace(/&/g, '&amp;').replace(/"/g, '&quot;');
}

const isSpace = (c: string | undefined) => c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f';
const isLetter = (c: string | undefined) => c !== undefined && /^[A-Za-z]$/.test(c);

export function scanHtml(html: string): HtmlToken[] {
  const tokens: HtmlToken[] = [];
  const lower = html.toLowerCase();
  const n = html.length;
  let i = 0;
  let textStart = 0;
  let foreignDepth = 0;

  const flushText = (end: number) => {
    if (end > textStart) tokens.push({ kind: 'text', start: textStart, end });
  };
  /** Reads the attributes of a tag from `at`; returns them and the index after ">" (or -1 at the end of input). */
  const readAttributes = (at: number): { attributes: HtmlAttribute[]; end: number; selfClosing: boolean } => {
    const attributes: HtmlAttribute[] = [];
    let j = at;
    while (j < n) {
      const c = html[j];
      if (isSpace(c)) {
        j++;
      } else if (c === '/') {
        j++;
        if (html[j] === '>') return { attributes, end: j + 1, selfClosing: true };
      } else if (c === '>') {
        return { attributes, end: j + 1, selfClosing: false };
      } else {
        const attrStart = j;
        j++; // the first character belongs to the name even when it is "="
        while (j < n && !isSpace(html[j]) && html[j] !== '/' && html[j] !== '>' && html[j] !== '=') j++;
        const name = lower.slice(attrStart, j);
        let k = j;
        while (k < n && isSpace(html[k])) k++;
        let value = '';
        if (html[k] === '=') {
          k++;
          while (k < n && isSpace(html[k])) k++;
          const q = html[k];
          if (q === '"' || q === "'") {
            const close = html.indexOf(q, k + 1);
            if (close < 0) return { attributes, end: -1, selfClosing: false };
            value = html.slice(k + 1, close);
            j = close + 1;
          } else {
            const valueStart = k;
            while (k < n && !isSpace(html[k]) && html[k] !== '>') k++;
            value = html.slice(valueStart, k);
            j = k;
          }
        }
        attributes.push({ name, value: decodeAttributeValue(value), raw: html.slice(attrStart, j) });
      }
    }
    return { attributes, end: -1, selfClosing: false };
  };
  const skipTo = (needle: string, from: number) => {
    const at = html.indexOf(needle, from);
    return at < 0 ? n : at + needle.length;
  };

  while (i < n) {
    const lt = html.indexOf('<', i);
    if (lt < 0) break;
    const next = html[lt + 1];
    if (isLetter(next)) {
      let j = lt + 1;
      while (j < n && !isSpace(html[j]) && html[j] !== '/' && html[j] !== '>') j++;
      const rawName = html.slice(lt + 1, j);
      const name = rawName.toLowerCase();
      const { attributes, end, selfClosing } = readAttributes(j);
      flushText(lt);
      if (end < 0) {
        tokens.push({ kind: 'other', start: lt, end: n });
        i = textStart = n;
        break;
      }
      tokens.push({ kind: 'start', start: lt, end, name, rawName, attributes, selfClosing });
      i = textStart = end;
      if (foreignDepth > 0 && FOREIGN_BREAKOUTS.has(name)) foreignDepth = 0;
      if ((name === 'svg' || name === 'math') && !selfClosing) foreignDepth++;
      if (foreignDepth === 0 && name === 'plaintext') {
        tokens.push({ kind: 'text', start: i, end: n, rawOf: name });
        i = textStart = n;
      } else if (foreignDepth === 0 && RAW_TEXT_ELEMENTS.has(name)) {
        // The content runs to "</name" followed by a blank, "/" or ">".
        let search = i;
        let close = -1;
        for (;;) {
          const at = lower.indexOf('</' + name, search);
          if (at < 0) break;
          const after = html[at + 2 + name.length];
          if (after === undefined || isSpace(after) || after === '/' || after === '>') {
            close = at;
            break;
          }
          search = at + 1;
        }
        const contentEnd = close < 0 ? n : close;
        if (contentEnd > i) tokens.push({ kind: 'text', start: i, end: contentEnd, rawOf: name });
        i = textStart = contentEnd;
      }
    } else if (next === '/' && isLetter(html[lt + 2])) {
      let j = lt + 2;
      while (j < n && !isSpace(html[j]) && html[j] !== '/' && html[j] !== '>') j++;
      const name = lower.slice(lt + 2, j);
      const { end } = readAttributes(j);
      flushText(lt);
      if (end < 0) {
        tokens.push({ kind: 'other', start: lt, end: n });
        i = textStart = n;
        break;
      }
      tokens.push({ kind: 'end', start: lt, end, name });
      if ((name === 'svg' || name === 'math') && foreignDepth > 0) foreignDepth--;
      i = textStart = end;
    } else if (next === '!' || next === '?' || next === '/') {
      flushText(lt);
      let end: number;
      if (html.startsWith('<!--', lt)) {
        if (html.startsWith('<!-->', lt)) end = lt + 5;
        else if (html.startsWith('<!--->', lt)) end = lt + 6;
        else {
          const dashes = html.indexOf('--', lt + 4);
          end = n;
          for (let at = dashes; at >= 0; at = html.indexOf('--', at + 1)) {
            if (html[at + 2] === '>') {
              end = at + 3;
              break;
            }
            if (html[at + 2] === '!' && html[at + 3] === '>') {
              end = at + 4;
              break;
            }
          }
        }
      } else if (foreignDepth > 0 && html.startsWith('<![CDATA[', lt)) {
        end = skipTo(']]>', lt + 9);
      } else if (next === '/' && html[lt + 2] === '>') {
        end = lt + 3;
      } else {
        end = skipTo('>', lt + 2);
      }
      tokens.push({ kind: 'other', start: lt, end });
      i = textStart = end;
    } else {
      i = lt + 1; // a "<" that starts no tag is text
    }
  }
  flushText(n);
  return tokens;
}

export function serializeStartTag(rawName: string, attributes: HtmlAttribute[], selfClosing: boolean): string {
  return `<${rawName}${attributes.map((a) => ' ' + a.raw).join('')}${selfClosing ? ' /' : ''}>`;
}

export function makeAttribute(name: string, value: string): HtmlAttribute {
  return { name, value, raw: `${name}="${encodeAttributeValue(value)}"` };
}
