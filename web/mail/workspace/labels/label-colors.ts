// Label colours: the palette new labels take in turn, and the grid the sidebar offers for recolouring.

/** Given to a new label without a colour, by the number of labels so far (modulo 24). */
export const labelPalette = [
  '#d93025', '#e8710a', '#f9ab00', '#34a853', '#1a73e8', '#a142f4', '#f538a0', '#c26401',
  '#0b8043', '#1967d2', '#8e24aa', '#d81b60', '#616161', '#424242', '#795548', '#00897b',
  '#3949ab', '#7cb342', '#fbbc04', '#ea8600', '#f4511e', '#6d4c41', '#546e7a', '#0097a7',
] as const;

/** The sidebar's colour grid, six to a row. */
export const labelRecolorPalette = [
  '#d93025', '#e8710a', '#f9ab00', '#34a853', '#1a73e8', '#a142f4',
  '#f538a0', '#0b8043', '#1967d2', '#8e24aa', '#d81b60', '#616161',
  '#00897b', '#3949ab', '#7cb342', '#6d4c41', '#546e7a', '#0097a7',
] as const;

export const LABEL_FALLBACK_COLOR = '#9ca3af';
const SERVICE_BG_FALLBACK = '#e2e8f0';
const SERVICE_FG = '#0f172a';

/** The next colour for a store that holds `count` labels. */
export function paletteColorFor(count: number): string {
  return labelPalette[((count % labelPalette.length) + labelPalette.length) % labelPalette.length];
}

/** The service keeps {bg, fg}; the client keeps one colour (bg, else fg). */
export function colorFromService(value: unknown): string {
  if (typeof value === 'string' && value) return value;
  if (value && typeof value === 'object') {
    const { bg, fg } = value as { bg?: unknown; fg?: unknown };
    if (typeof bg === 'string' && bg) return bg;
    if (typeof fg === 'string' && fg) return fg;
  }
  return LABEL_FALLBACK_COLOR;
}

export function colorForService(color: string | undefined): { bg: string; fg: string } {
  return { bg: color || SERVICE_BG_FALLBACK, fg: SERVICE_FG };
}
