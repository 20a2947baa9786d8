// The catalogue text format: plain text in which `{name}` stands for the named
// parameter `name`. Every other character, "@", "|" and stray braces included,
// is literal text.

export type MessagePart = string | { readonly param: string };

const PLACEHOLDER = /\{([A-Za-z_][A-Za-z0-9_]*)\}/g;

export function parseMessage(text: string): MessagePart[] {
  const parts: MessagePart[] = [];
  let last = 0;
  for (const match of text.matchAll(PLACEHOLDER)) {
    const start = match.index ?? 0;
    if (start > last) parts.push(text.slice(last, start));
    parts.push({ param: match[1] });
    last = start + match[0].length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return parts;
}

/** The sorted, de-duplicated parameter names a text uses. */
export function placeholderNames(text: string): string[] {
  const names = new Set<string>();
  for (const part of parseMessage(text)) {
    if (typeof part !== 'string') names.add(part.param);
  }
  return [...names].sort();
}
