// Page arithmetic of the list.

export const PAGE_SIZES = [25, 50, 100] as const;

export function effectivePageSize(setting: unknown): number {
  return (PAGE_SIZES as readonly unknown[]).includes(setting) ? (setting as number) : 50;
}

export function localPageCount(rows: number, size: number): number {
  return Math.max(1, Math.ceil(rows / size));
}

export function totalPageCount(rows: number, size: number, serverTotalCount: number | null | undefined, hasMoreOnServer: boolean): number {
  const local = localPageCount(rows, size);
  const serverTotal = serverTotalCount ?? 0;
  const known = serverTotal > 0 ? Math.max(local, Math.ceil(serverTotal / size)) : local;
  return Math.max(1, hasMoreOnServer ? Math.max(known, local + 1) : known);
}

/** The range of rows shown: the page's slice, or everything up to page × size when scrolling infinitely. */
export function shownRange(page: number, size: number, rows: number, infinite: boolean): { start: number; end: number } {
  const end = Math.min(rows, page * size);
  return { start: infinite ? 0 : Math.min(rows, (page - 1) * size), end };
}

export const ROW_HEIGHTS = { table: 28, cards: 68, compact: 36, comfortable: 56, standard: 48 } as const;

export type ListLook = 'table' | 'cards' | 'standard';

export function rowHeight(look: ListLook, density?: string | null): number {
  if (look === 'table') return ROW_HEIGHTS.table;
  if (look === 'cards') return ROW_HEIGHTS.cards;
  if (density === 'compact') return ROW_HEIGHTS.compact;
  if (density === 'comfortable') return ROW_HEIGHTS.comfortable;
  return ROW_HEIGHTS.standard;
}

export function listLayoutMode(layout: string): ListLook {
  if (layout === 'classic' || layout === 'native') return 'table';
  if (layout === 'modern') return 'cards';
  return 'standard';
}

/** Rows drawn beyond each edge of the visible ones. */
export const WINDOW_OVERSCAN = 8;

/** A window of rows around the scroll position, with an overscan, for windowed rendering. */
export function visibleWindow(
  scrollTop: number,
  viewportHeight: number,
  height: number,
  count: number,
  overscan = WINDOW_OVERSCAN,
): { first: number; last: number } {
  if (count <= 0) return { first: 0, last: 0 };
  const first = Math.max(0, Math.floor(scrollTop / height) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + Math.max(viewportHeight, height)) / height) + overscan);
  return { first: Math.min(first, last), last };
}
