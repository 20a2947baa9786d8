// The rules document of the export and import:
//   <mailFilters version="1">
//     <filter><condition field=".." operator=".." value=".."/><action type=".." value=".."/></filter>
//     <filter field=".." operator=".." value=".." action=".." actionValue=".."/>   (older single-condition rules)
//   </mailFilters>
import type { FilterRule } from './model';

const esc = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

function attrs(record: Record<string, unknown>, keys: string[]): string {
  return keys
    .filter((k) => record[k] !== undefined && record[k] !== null)
    .map((k) => ` ${k}="${esc(String(record[k]))}"`)
    .join('');
}

export function rulesToXml(rules: FilterRule[]): string {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<mailFilters version="1">'];
  for (const r of rules) {
    if (Array.isArray(r.conditions)) {
      lines.push('  <filter>');
      for (const c of r.conditions as Record<string, unknown>[]) lines.push(`    <condition${attrs(c, ['field', 'operator', 'value'])}/>`);
      for (const a of (Array.isArray(r.actions) ? r.actions : []) as Record<string, unknown>[]) lines.push(`    <action${attrs(a, ['type', 'value'])}/>`);
      lines.push('  </filter>');
    } else {
      lines.push(`  <filter${attrs(r, ['field', 'operator', 'value', 'action', 'actionValue'])}/>`);
    }
  }
  lines.push('</mailFilters>', '');
  return lines.join('\n');
}

/** The character a numeric reference names, when XML allows it in a document. */
function referencedChar(code: number): string {
  const allowed = code === 0x9 || code === 0xa || code === 0xd || (code >= 0x20 && code <= 0xd7ff) || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
  if (!allowed) throw new RulesDocumentError(`Invalid character reference &#${code};`);
  return String.fromCodePoint(code);
}

function unescape(s: string): string {
  return s.replace(/&(lt|gt|quot|apos|amp|#(\d+)|#x([0-9a-fA-F]+));/g, (_m, name: string, dec?: string, hex?: string) => {
    if (dec) return referencedChar(Number(dec));
    if (hex) return referencedChar(parseInt(hex, 16));
    return ({ lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' } as Record<string, string>)[name];
  });
}

function parseAttrs(source: string): Record<string, string> {
  const out: Record<string, string> = {};
  const re = /([A-Za-z_][\w-]*)\s*=\s*("([^"]*)"|'([^']*)')/g;
  let m: RegExpExecArray | null;
  while ((m = re.exec(source)) !== null) out[m[1]] = unescape(m[3] ?? m[4]);
  return out;
}

export class RulesDocumentError extends Error {}

interface Tag {
  name: string;
  attrs: string;
  selfClosing: boolean;
  /** Index just after the tag's ">". */
  end: number;
}

/**
 * Reads the start tag at `at` (after white space). Every search runs forward from where the
 * last one stopped, so a document is read in one pass however it is broken.
 */
function readTag(text: string, at: number): Tag | null {
  let i = at;
  while (i < text.length && /\s/.test(text[i])) i++;
  if (i >= text.length) return null;
  if (text[i] !== '<') throw new RulesDocumentError('Unexpected text where an element was expected');
  const close = text.indexOf('>', i);
  if (close < 0) throw new RulesDocumentError(`Unclosed tag ${/^<[A-Za-z_][\w-]*/.exec(text.slice(i, i + 64))?.[0] ?? '<'}`);
  const inner = text.slice(i + 1, close);
  const selfClosing = inner.endsWith('/');
  const body = selfClosing ? inner.slice(0, -1) : inner;
  const name = /^[A-Za-z_][\w-]*/.exec(body)?.[0] ?? '';
  if (!name) throw new RulesDocumentError('Unexpected markup where an element was expected');
  return { name, attrs: body.slice(name.length), selfClosing, end: close + 1 };
}

/** The text without its XML declaration and comments. */
function withoutProlog(xml: string): string {
  let text = xml.trimStart();
  if (text.startsWith('<?xml')) {
    const end = text.indexOf('?>');
    if (end < 0) throw new RulesDocumentError('Unclosed XML declaration');
    text = text.slice(end + 2);
  }
  const parts: string[] = [];
  let from = 0;
  for (let open = text.indexOf('<!--'); open >= 0; open = text.indexOf('<!--', from)) {
    const close = text.indexOf('-->', open + 4);
    if (close < 0) throw new RulesDocumentError('Unclosed comment');
    parts.push(text.slice(from, open));
    from = close + 3;
  }
  parts.push(text.slice(from));
  return parts.join('').trim();
}

/** The condition and action elements inside one <filter>. */
function filterChildren(inner: string): { conditions: Record<string, string>[]; actions: Record<string, string>[] } {
  const conditions: Record<string, string>[] = [];
  const actions: Record<string, string>[] = [];
  for (let tag = readTag(inner, 0); tag; tag = readTag(inner, tag.end)) {
    if (!tag.selfClosing || (tag.name !== 'condition' && tag.name !== 'action')) {
      throw new RulesDocumentError('A <filter> holds only empty <condition/> and <action/> elements');
    }
    (tag.name === 'condition' ? conditions : actions).push(parseAttrs(tag.attrs));
  }
  return { conditions, actions };
}

/** The rules of a document (without ids); throws RulesDocumentError when it is not one. */
export function rulesFromXml(xml: string): Omit<FilterRule, '_id'>[] {
  const body = withoutProlog(xml);
  const root = readTag(body, 0);
  if (!root || root.name !== 'mailFilters') throw new RulesDocumentError('Not a rules document: the root element must be <mailFilters>');
  const CLOSE_ROOT = '</mailFilters>';
  if (root.selfClosing ? body.slice(root.end).trim() !== '' : !body.endsWith(CLOSE_ROOT)) {
    throw new RulesDocumentError('Not a rules document: the root element must be <mailFilters>');
  }
  const content = root.selfClosing ? '' : body.slice(root.end, body.length - CLOSE_ROOT.length);
  const rules: Omit<FilterRule, '_id'>[] = [];
  for (let at = 0, tag = readTag(content, 0); tag; tag = readTag(content, at)) {
    if (tag.name !== 'filter') throw new RulesDocumentError('Unexpected content between <filter> elements');
    if (tag.selfClosing) {
      at = tag.end;
      const a = parseAttrs(tag.attrs);
      if (!a.field || !a.action) throw new RulesDocumentError('A single-condition <filter> needs field and action');
      rules.push({ field: a.field, operator: a.operator ?? 'contains', value: a.value ?? '', action: a.action, actionValue: a.actionValue ?? '' });
      continue;
    }
    const close = content.indexOf('</filter>', tag.end);
    if (close < 0) throw new RulesDocumentError('Unclosed <filter> element');
    at = close + '</filter>'.length;
    const { conditions, actions } = filterChildren(content.slice(tag.end, close));
    if (conditions.length === 0 || actions.length === 0) throw new RulesDocumentError('A <filter> needs at least one condition and one action');
    rules.push({
      conditions: conditions.map((c) => ({ field: c.field ?? '', operator: c.operator ?? 'contains', value: c.value ?? '' })),
      actions: actions.map((a) => (a.value !== undefined ? { type: a.type ?? '', value: a.value } : { type: a.type ?? '' })),
    });
  }
  return rules;
}
