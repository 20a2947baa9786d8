// How an image waiting for "Load images" looks, in both rendering modes.

export const blockedImagePlaceholder =
  'data:image/svg+xml;charset=utf-8,' +
  encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20"><rect width="20" height="20" fill="#f3f4f6"/></svg>');

export const BLOCKED_IMAGE_TITLE = 'External image blocked';
export const BLOCKED_IMAGE_STYLE = 'background:#f3f4f6;min-width:20px;min-height:20px;border:1px dashed #d1d5db;border-radius:4px;';

/** An existing inline style followed by the blocked-image style. */
export function withBlockedImageStyle(existing: string | null): string {
  const base = (existing ?? '').trim();
  if (!base) return BLOCKED_IMAGE_STYLE;
  return base.endsWith(';') ? base + BLOCKED_IMAGE_STYLE : `${base};${BLOCKED_IMAGE_STYLE}`;
}
