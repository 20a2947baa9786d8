// The interface font comes from the public web-font service named by the build settings.
// Loaded without blocking the first paint; offline the style sheet's fallback stack applies.
const FONT_FAMILY_QUERY = 'family=Open+Sans:ital,wght@0,300..800;1,300..800&display=swap';

export function webFontStyleSheetAddress(host: string): string {
  return `https://${host}/css2?${FONT_FAMILY_QUERY}`;
}

export function loadWebFont(host: string = __VELMORA_FONT_STYLE_HOST__, doc: Document = document): void {
  if (!host) return;
  const href = webFontStyleSheetAddress(host);
  if (doc.head.querySelector(`link[rel="stylesheet"][href="${href}"]`)) return;
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = href;
  link.crossOrigin = 'anonymous';
  doc.head.append(link);
}
