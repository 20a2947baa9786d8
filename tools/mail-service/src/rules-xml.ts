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

function unescape(s: string): string {
  return s.replace(/&(lt|gt|quot|apos|amp|#(\d+)|#x([0-9a-fA-F]+));/g, (_m, name: string, dec?: string, hex?: string) => {
    if (dec) return String.fromCodePoint(Number(dec));
    if (hex) return String.fromCodePoint(parseInt(hex, 16));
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

/** The rules of a document (without ids); throws RulesDocumentError when it is not one. */
export function rulesFromXml(xml: string): Omit<FilterRule, '_id'>[] {
  const body = xml.replace(/<\?xml[^>]*\?>/, '').replace(/<!--[\s\S]*?-->/g, '').trim();
  const root = /^<mailFilters\b[^>]*>([\s\S]*)<\/mailFilters>$/.exec(body) ?? (/^<mailFilters\b[^>]*\/>$/.test(body) ? [body, ''] : null);
  if (!root) throw new RulesDocumentError('Not a rules document: the root element must be <mailFilters>');
  const rules: Omit<FilterRule, '_id'>[] = [];
  const re = /<filter\b([^>]*?)\/>|<filter\b([^>]*)>([\s\S]*?)<\/filter>/g;
  let m: RegExpExecArray | null;
  let consumed = 0;
  while ((m = re.exec(root[1])) !== null) {
    if (root[1].slice(consumed, m.index).trim()) throw new RulesDocumentError('Unexpected content between <filter> elements');
    consumed = m.index + m[0].length;
    if (m[1] !== undefined) {
      const a = parseAttrs(m[1]);
      if (!a.field || !a.action) throw new RulesDocumentError('A single-condition <filter> needs field and action');
      rules.push({ field: a.field, operator: a.operator ?? 'contains', value: a.value ?? '', action: a.action, actionValue: a.actionValue ?? '' });
      continue;
    }
    const inner = m[3];
    const conditions = [...inner.matchAll(/<condition\b([^>]*)\/>/g)].map((c) => parseAttrs(c[1]));
    const actions = [...inner.matchAll(/<action\b([^>]*)\/>/g)].map((c) => parseAttrs(c[1]));
    if (conditions.length === 0 || actions.length === 0) throw new RulesDocumentError('A <filter> needs at least one condition and one action');
    rules.push({
      conditions: conditions.map((c) => ({ field: c.field ?? '', operator: c.operator ?? 'contains', value: c.value ?? '' })),
      actions: actions.map((a) => (a.value !== undefined ? { type: a.type ?? '', value: a.value } : { type: a.type ?? '' })),
    });
  }
  if (root[1].slice(consumed).trim()) throw new RulesDocumentError('Unexpected content after the last <filter>');
  return rules;
}
