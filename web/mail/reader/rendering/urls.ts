// Decides whether an address in mail markup would make the engine fetch from the network.
// Addresses are normalised the way the URL parser reads them, so "ht\ntp:" or
// " //host" count as well.

const INVISIBLE_IN_URLS = /[\t\n\r]/g;
// eslint-disable-next-line no-control-regex
const EDGE_BLANKS = /^[\u0000-\u0020]+|[\u0000-\u0020]+$/g;

export function normaliseUrl(value: string): string {
  return value.replace(INVISIBLE_IN_URLS, '').replace(EDGE_BLANKS, '');
}

/** http(s) addresses and scheme-relative ones ("//host", "\\host"); relative paths stay local. */
export function isRemoteUrl(value: string): boolean {
  return /^(?:https?:|[\\/]{2})/i.test(normaliseUrl(value));
}

/** The image candidates of a srcset: each address runs to the next blank. */
export function srcsetUrls(srcset: string): string[] {
  const urls: string[] = [];
  const text = srcset;
  let i = 0;
  while (i < text.length) {
    while (i < text.length && /[\s,]/.test(text[i])) i++;
    const start = i;
    while (i < text.length && !/\s/.test(text[i])) i++;
    let url = text.slice(start, i);
    const descriptorsFollow = !url.endsWith(',');
    url = url.replace(/,+$/, '');
    if (url) urls.push(url);
    if (descriptorsFollow) {
      let depth = 0;
      while (i < text.length && (depth > 0 || text[i] !== ',')) {
        if (text[i] === '(') depth++;
        else if (text[i] === ')') depth = Math.max(0, depth - 1);
        i++;
      }
    }
  }
  return urls;
}

export function srcsetIsRemote(srcset: string): boolean {
  return srcsetUrls(normaliseUrl(srcset)).some(isRemoteUrl);
}
