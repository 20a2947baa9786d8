// The one-line search language: the client splits queries into chips and builds them
// from the advanced form; the mail service interprets them.

export interface SearchToken {
  /** The term as it stood in the query. */
  raw: string;
  /** The word before the colon, or null for a bare word. */
  operator: string | null;
  /** The value without its surrounding double quotes (inner \" and \\ read back as " and \), or the bare word. */
  value: string;
}

export interface AdvancedSearchForm {
  from: string;
  to: string;
  subject: string;
  hasTheWords: string;
  doesntHave: string;
  size: number | null;
  sizeOp: 'larger' | 'smaller' | string;
  sizeUnit: 'MB' | 'KB' | string;
  dateWithin: string;
  dateAnchor: string;
  searchIn: string;
  hasAttachment: boolean;
}

export function defaultAdvancedSearchForm(): AdvancedSearchForm {
  return {
    from: '',
    to: '',
    subject: '',
    hasTheWords: '',
    doesntHave: '',
    size: null,
    sizeOp: 'larger',
    sizeUnit: 'MB',
    dateWithin: '',
    dateAnchor: '',
    searchIn: 'anywhere',
    hasAttachment: false,
  };
}

/** The windows the form offers; each one's text is `search2.window.<code>` in the catalogue. */
export const searchDateWithinOptions: ReadonlyArray<{ code: string }> = [
  { code: '1d' },
  { code: '3d' },
  { code: '1w' },
  { code: '2w' },
  { code: '1m' },
  { code: '2m' },
  { code: '6m' },
  { code: '1y' },
];

/** Days per window unit; an unknown unit counts as a day. */
const WINDOW_UNIT_DAYS: Record<string, number> = { d: 1, w: 7, m: 30, y: 365 };

/**
 * An operator term: letters or underscores, a colon, then a double-quoted value (where \"
 * stands for a quote) or a run of non-blank characters. It is tried only where a term
 * starts, so "-from:bob" stays an exclusion word.
 */
export const searchTokenPattern = /([A-Za-z_]+):("(?:[^"\\]|\\.)*"|\S+)/;

/** The same pattern anchored where a term starts (sticky, so private: it keeps a position). */
const termAt = new RegExp(searchTokenPattern.source, 'y');

/** A double-quoted run where a term starts: \ escapes the next character. */
const quotedAt = /"(?:[^"\\]|\\.)*"(?=\s|$)/y;

/**
 * Writes a value so the parser reads it back whole: quoted when it holds whitespace, and
 * also when it would otherwise read as a quoted value or as a link. Inside quotes a backslash
 * and a double quote are escaped, so a value ending in a backslash cannot swallow the
 * closing quote.
 */
export function quoteSearchValue(value: string): string {
  if (!/\s/.test(value) && !value.startsWith('"') && !value.startsWith('//')) return value;
  return `"${value.replace(/[\\"]/g, (char) => `\\${char}`)}"`;
}

function unquote(value: string): string {
  if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) {
    return value.slice(1, -1).replace(/\\(.)/g, '$1');
  }
  return value;
}

/** The quoted phrase starting at `at`, or null when the text there is not one. */
function quotedPhraseAt(text: string, at: number): string | null {
  quotedAt.lastIndex = at;
  return quotedAt.exec(text)?.[0] ?? null;
}

/** Operator terms first, in query order, then the free words in query order. */
export function parseSearchQuery(query: string): SearchToken[] {
  const operators: SearchToken[] = [];
  const words: SearchToken[] = [];
  let at = 0;
  while (at < query.length) {
    if (/\s/.test(query[at])) {
      at += 1;
      continue;
    }
    termAt.lastIndex = at;
    const match = termAt.exec(query);
    // "https://…" in free text is a link, not an operator.
    if (match && !match[2].startsWith('//')) {
      operators.push({ raw: match[0], operator: match[1], value: unquote(match[2]) });
      at += match[0].length;
      continue;
    }
    // A quoted phrase ("weekly report", or -"weekly report" to leave it out) is one word.
    const negated = query[at] === '-' && query[at + 1] === '"';
    const phrase = quotedPhraseAt(query, negated ? at + 1 : at);
    if (phrase) {
      const raw = negated ? `-${phrase}` : phrase;
      words.push({ raw, operator: null, value: `${negated ? '-' : ''}${unquote(phrase)}` });
      at += raw.length;
      continue;
    }
    let end = at;
    while (end < query.length && !/\s/.test(query[end])) end += 1;
    const word = query.slice(at, end);
    words.push({ raw: word, operator: null, value: word });
    at = end;
  }
  return [...operators, ...words];
}

/** The query without one of its tokens (by position in the parsed list). */
export function removeSearchToken(query: string, index: number): string {
  return parseSearchQuery(query)
    .filter((_, i) => i !== index)
    .map((token) => token.raw)
    .join(' ');
}

/** Year/month/day of the local calendar, as the service reads dates. */
export function formatSearchDate(date: Date): string {
  const month = String(date.getMonth() + 1).padStart(2, '0');
  const day = String(date.getDate()).padStart(2, '0');
  return `${String(date.getFullYear()).padStart(4, '0')}/${month}/${day}`;
}

/** Local midnight of a year-month-day text, or null when it is not one. */
function readAnchorDate(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return Number.isNaN(date.getTime()) ? null : date;
}

function windowDays(code: string): number {
  const match = /^(\d*)(.*)$/.exec(code.trim())!;
  const count = match[1] === '' ? 1 : Number(match[1]);
  return count * (WINDOW_UNIT_DAYS[match[2]] ?? 1);
}

function shiftDays(date: Date, days: number): Date {
  // Calendar days, so a daylight-saving change inside the window moves no date.
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

/** Why the form's size cannot be searched for ("negative" or "not-a-number"), or null when it can. */
export function searchSizeProblem(form: Pick<AdvancedSearchForm, 'size'>): 'negative' | 'not-a-number' | null {
  if (form.size == null) return null;
  const size = Number(form.size);
  if (!Number.isFinite(size)) return 'not-a-number';
  return size < 0 ? 'negative' : null;
}

export function buildSearchQuery(form: AdvancedSearchForm): string {
  const terms: string[] = [];
  if (form.from) terms.push(`from:${quoteSearchValue(form.from)}`);
  if (form.to) terms.push(`to:${quoteSearchValue(form.to)}`);
  if (form.subject) terms.push(`subject:${quoteSearchValue(form.subject)}`);
  const words = form.hasTheWords.trim();
  if (words) terms.push(words);
  for (const word of parseSearchQuery(form.doesntHave)) terms.push(`-${word.raw}`);
  // Only a size above nothing means anything: "larger:-5M" is refused, not built.
  const size = searchSizeProblem(form) === null ? Number(form.size) : 0;
  if (size > 0 && form.sizeOp) {
    const op = form.sizeOp === 'larger' ? 'larger' : 'smaller';
    terms.push(`${op}:${size}${form.sizeUnit === 'KB' ? 'K' : 'M'}`);
  }
  const anchor = form.dateWithin ? readAnchorDate(form.dateAnchor) : null;
  if (anchor) {
    const days = windowDays(form.dateWithin);
    terms.push(`after:${formatSearchDate(shiftDays(anchor, -days))}`);
    terms.push(`before:${formatSearchDate(shiftDays(anchor, days))}`);
  }
  if (form.searchIn) terms.push(`in:${quoteSearchValue(form.searchIn)}`);
  if (form.hasAttachment) terms.push('has:attachment');
  return terms.join(' ');
}

/**
 * The form a reopened advanced search starts from: defaults, the query's folder term as
 * the folder choice, and every other term as "Has words", so searching again does not
 * add a second folder term.
 */
export function advancedFormFromQuery(query: string): AdvancedSearchForm {
  const form = defaultAdvancedSearchForm();
  const tokens = parseSearchQuery(query);
  const folderTerms = tokens.filter((token) => token.operator?.toLowerCase() === 'in' && token.value !== '');
  if (folderTerms.length === 0) {
    form.hasTheWords = query.trim();
    return form;
  }
  form.searchIn = folderTerms[folderTerms.length - 1].value;
  form.hasTheWords = tokens
    .filter((token) => !folderTerms.includes(token))
    .map((token) => token.raw)
    .join(' ');
  return form;
}
