// The search query language: from:, to:, subject:, free words, -word, larger:/smaller:,
// after:/before: (yyyy/mm/dd), in:<folder slug> or in:anywhere, has:attachment, label:<slug>.
import { folderSlug } from './folders';
import type { StoredMessage } from './model';

export interface SearchTerm {
  operator: string | null;
  value: string;
  negated: boolean;
}

/** Splits a query into terms; double-quoted values keep their blanks and \" stands for a quote. */
export function parseQuery(query: string): SearchTerm[] {
  const terms: SearchTerm[] = [];
  const re = /(-?)(?:([a-zA-Z]+):)?(?:"((?:[^"\\]|\\.)*)"|(\S+))/g;
  let m: RegExpExecArray | null;
  while ((m = re.exec(query)) !== null) {
    // Inside quotes a backslash escapes the next character (\" and \\).
    const value = m[3] !== undefined ? m[3].replace(/\\(.)/g, '$1') : m[4];
    const operator = m[2] ? m[2].toLowerCase() : null;
    if (!operator && !value) continue;
    terms.push({ operator, value, negated: m[1] === '-' });
  }
  return terms;
}

function sizeBytes(value: string): number | null {
  const m = /^(\d+(?:\.\d+)?)([KkMm])?$/.exec(value);
  if (!m) return null;
  const n = Number(m[1]);
  return m[2]?.toUpperCase() === 'M' ? n * 1024 * 1024 : m[2] ? n * 1024 : n;
}

function dayStart(value: string): number | null {
  const m = /^(\d{4})[/-](\d{1,2})[/-](\d{1,2})$/.exec(value);
  return m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
}

const has = (hay: string, needle: string) => hay.toLowerCase().includes(needle.toLowerCase());

export interface CompiledSearch {
  /** The folder slug named by in:, "anywhere", or null when the query names none. */
  folder: string | null;
  matches(msg: StoredMessage): boolean;
}

export function compileQuery(query: string): CompiledSearch {
  const terms = parseQuery(query);
  let folder: string | null = null;
  const tests: ((m: StoredMessage) => boolean)[] = [];
  for (const t of terms) {
    let test: ((m: StoredMessage) => boolean) | null = null;
    switch (t.operator) {
      case null:
        test = (m) => has(m.subject, t.value) || has(m.text, t.value) || has(m.from, t.value) || has(m.fromName, t.value) || m.to.some((a) => has(a, t.value));
        break;
      case 'from':
        test = (m) => has(m.from, t.value) || has(m.fromName, t.value);
        break;
      case 'to':
        test = (m) => m.to.some((a) => has(a, t.value)) || m.cc.some((a) => has(a, t.value));
        break;
      case 'subject':
        test = (m) => has(m.subject, t.value);
        break;
      case 'larger': {
        const n = sizeBytes(t.value);
        test = n === null ? null : (m) => m.size > n;
        break;
      }
      case 'smaller': {
        const n = sizeBytes(t.value);
        test = n === null ? null : (m) => m.size < n;
        break;
      }
      case 'after': {
        const d = dayStart(t.value);
        test = d === null ? null : (m) => m.date >= d;
        break;
      }
      case 'before': {
        const d = dayStart(t.value);
        test = d === null ? null : (m) => m.date < d;
        break;
      }
      case 'in':
        folder = t.value.toLowerCase();
        break;
      case 'has':
        if (t.value.toLowerCase() === 'attachment') test = (m) => m.attachments.some((a) => a.disposition === 'attachment');
        break;
      case 'label':
        test = (m) => m.labelSlugs.includes(t.value.toLowerCase());
        break;
      default: {
        // An unknown operator is searched as the words it was typed as.
        const whole = `${t.operator}:${t.value}`;
        test = (m) => has(m.subject, whole) || has(m.text, whole);
      }
    }
    if (test) tests.push(t.negated ? (m) => !test(m) : test);
  }
  return { folder, matches: (m) => tests.every((f) => f(m)) };
}

/** Whether a folder takes part in a search whose scope is the given slug. */
export function folderInScope(folderName: string, scope: string): boolean {
  if (scope === 'anywhere') return true;
  const slug = folderSlug(folderName);
  if (scope === 'spam' || scope === 'junk') return folderName === 'Junk';
  if (scope === 'inbox') return folderName === 'INBOX';
  return slug === scope || folderName.toLowerCase() === scope;
}
