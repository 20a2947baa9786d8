// Device preferences of the classic table: column widths, column order and the sort of each
// mailbox. Stored values are read defensively; anything unreadable gives the defaults.

export type ClassicColumn = 'subject' | 'correspondents' | 'date';
export type SortDirection = 'asc' | 'desc';

export interface ClassicSort {
  col: ClassicColumn;
  dir: SortDirection;
}

export interface ClassicWidths {
  correspondents: number;
  date: number;
}

export const classicColumnLimits = {
  correspondents: { min: 96, max: 640, default: 272 },
  date: { min: 80, max: 240, default: 120 },
} as const;

/** The subject column has no stored width: at least this much, else the free width. */
export const SUBJECT_MIN_WIDTH = 240;

export const CLASSIC_COLUMNS_KEY = 'velmora.classicColumns';
export const CLASSIC_ORDER_KEY = 'velmora.classicColumns.order';
export const CLASSIC_SORT_PREFIX = 'velmora.classicSort.';

export const DEFAULT_COLUMN_ORDER: readonly ClassicColumn[] = ['subject', 'correspondents', 'date'];
export const DEFAULT_SORT: ClassicSort = { col: 'date', dir: 'desc' };

const COLUMNS = new Set<string>(DEFAULT_COLUMN_ORDER);

export function isClassicColumn(value: unknown): value is ClassicColumn {
  return typeof value === 'string' && COLUMNS.has(value);
}

export function clampColumnWidth(column: keyof ClassicWidths, width: number): number {
  const limits = classicColumnLimits[column];
  const value = Number.isFinite(width) ? Math.round(width) : limits.default;
  return Math.min(limits.max, Math.max(limits.min, value));
}

export function sortStorageKey(mailboxId: string | null | undefined): string {
  return CLASSIC_SORT_PREFIX + (mailboxId || 'default');
}

function readJson(storage: Storage | undefined, key: string): unknown {
  try {
    const text = storage?.getItem(key);
    return text == null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

function writeJson(storage: Storage | undefined, key: string, value: unknown): void {
  try {
    storage?.setItem(key, JSON.stringify(value));
  } catch {
    // Blocked or full storage: the preference lasts for this page only.
  }
}

export function readColumnWidths(storage: Storage | undefined): ClassicWidths {
  const stored = readJson(storage, CLASSIC_COLUMNS_KEY);
  const record = stored && typeof stored === 'object' ? (stored as Record<string, unknown>) : {};
  const width = (column: keyof ClassicWidths): number => {
    const value = record[column];
    return clampColumnWidth(column, typeof value === 'number' ? value : Number.NaN);
  };
  return { correspondents: width('correspondents'), date: width('date') };
}

export function writeColumnWidths(storage: Storage | undefined, widths: ClassicWidths): void {
  writeJson(storage, CLASSIC_COLUMNS_KEY, { correspondents: widths.correspondents, date: widths.date });
}

export function readColumnOrder(storage: Storage | undefined): ClassicColumn[] {
  const stored = readJson(storage, CLASSIC_ORDER_KEY);
  if (
    Array.isArray(stored) &&
    stored.length === 3 &&
    stored.every(isClassicColumn) &&
    new Set(stored).size === 3
  ) {
    return [...(stored as ClassicColumn[])];
  }
  return [...DEFAULT_COLUMN_ORDER];
}

export function writeColumnOrder(storage: Storage | undefined, order: readonly ClassicColumn[]): void {
  writeJson(storage, CLASSIC_ORDER_KEY, order);
}

export function readClassicSort(storage: Storage | undefined, mailboxId: string | null | undefined): ClassicSort {
  const stored = readJson(storage, sortStorageKey(mailboxId));
  if (stored && typeof stored === 'object') {
    const { col, dir } = stored as Record<string, unknown>;
    if (isClassicColumn(col) && (dir === 'asc' || dir === 'desc')) return { col, dir };
  }
  return { ...DEFAULT_SORT };
}

export function writeClassicSort(storage: Storage | undefined, mailboxId: string | null | undefined, sort: ClassicSort): void {
  writeJson(storage, sortStorageKey(mailboxId), { col: sort.col, dir: sort.dir });
}
