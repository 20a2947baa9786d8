// The background and text colour a mail gives its own body (bgcolor and text attributes, or
// the body's style), which inline rendering would otherwise lose with the body element and
// the frame would paint over. Read from the engine's parse of the mail in an inert document;
// only values the engine accepts as colours are kept.

export interface MailBodyColours {
  background: string | null;
  text: string | null;
}

const NONE: MailBodyColours = { background: null, text: null };

/** The value as the engine reads it as a colour, or null when it is none. */
function asColour(probe: CSSStyleDeclaration, value: string | null | undefined): string | null {
  const text = (value ?? '').trim();
  if (!text) return null;
  probe.color = '';
  probe.color = /^[0-9a-f]{3}(?:[0-9a-f]{3})?$/i.test(text) ? `#${text}` : text; // bgcolor="111111" means #111111
  return probe.color || null;
}

export function mailBodyColours(html: string): MailBodyColours {
  if (!html || !/<body[\s>]/i.test(html)) return NONE;
  let body: HTMLElement | null = null;
  try {
    body = new DOMParser().parseFromString(html, 'text/html').body;
  } catch {
    return NONE;
  }
  if (!body) return NONE;
  const probe = body.ownerDocument.createElement('i').style;
  const style = body.style;
  const background = asColour(probe, style?.backgroundColor) ?? asColour(probe, body.getAttribute('bgcolor'));
  const text = asColour(probe, style?.color) ?? asColour(probe, body.getAttribute('text'));
  return { background, text };
}

/** Red, green and blue (0–255) of a colour written as hex or rgb()/rgba(); null for other forms. */
function channels(colour: string): [number, number, number] | null {
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(colour.trim());
  if (hex) {
    const digits = hex[1].length === 3 ? [...hex[1]].map((d) => d + d) : hex[1].match(/../g)!;
    return digits.map((d) => parseInt(d, 16)) as [number, number, number];
  }
  const rgb = /^rgba?\(\s*(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)[\s,]+(\d+(?:\.\d+)?)/i.exec(colour.trim());
  return rgb ? [Number(rgb[1]), Number(rgb[2]), Number(rgb[3])] : null;
}

/** Whether light text is what reads on this background (its relative luminance is low). */
export function isDarkColour(colour: string | null): boolean {
  const rgb = colour ? channels(colour) : null;
  if (!rgb) return false;
  const [r, g, b] = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b < 0.18;
}

export const LIGHT_TEXT = '#dfe4ec';
export const DARK_TEXT = '#374151';

/** The colours to draw the mail's body in: its own, with a readable text colour where it gives a background alone. */
export function drawnBodyColours(colours: MailBodyColours): MailBodyColours {
  if (!colours.background) return colours;
  return { background: colours.background, text: colours.text ?? (isDarkColour(colours.background) ? LIGHT_TEXT : DARK_TEXT) };
}
