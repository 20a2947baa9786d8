// The labels section's own list: the mailbox's labels as the service sends them, without its
// system labels, the colour turned into text, and the request bodies the section sends.

export type LabelVisibility = 'show' | 'hide' | 'show-if-unread';

/** A label as this section lists it (the fields of the mailbox's label record it uses). */
export interface LabelRow {
  _id: string;
  slug: string;
  displayName: string;
  /** A CSS colour; empty when the label has none. */
  color: string;
  parentSlug: string | null;
  visibility: LabelVisibility;
  showInImap: boolean;
  showInMessageList?: boolean;
  mailboxId?: string;
  [extra: string]: unknown;
}

export interface NewLabelForm {
  displayName: string;
  color: string;
  /** Empty for top level. */
  parentSlug: string;
}

export const DEFAULT_LABEL_COLOR = '#4285f4';

export function emptyNewLabelForm(): NewLabelForm {
  return { displayName: '', color: DEFAULT_LABEL_COLOR, parentSlug: '' };
}

/** The service keeps colours as {bg, fg}; older records carry plain text. */
export function labelColorText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value && typeof value === 'object') {
    const { bg, fg } = value as { bg?: unknown; fg?: unknown };
    if (typeof bg === 'string' && bg) return bg;
    if (typeof fg === 'string' && fg) return fg;
  }
  return '';
}

function visibilityOf(value: unknown): LabelVisibility {
  return value === 'hide' || value === 'show-if-unread' ? value : 'show';
}

/** One service record as a row; every field the service sent is kept. */
export function labelRowFrom(record: Record<string, unknown>): LabelRow {
  return {
    ...record,
    _id: String(record._id ?? ''),
    slug: String(record.slug ?? ''),
    displayName: String(record.displayName ?? record.slug ?? ''),
    color: labelColorText(record.color),
    parentSlug: typeof record.parentSlug === 'string' && record.parentSlug ? record.parentSlug : null,
    visibility: visibilityOf(record.visibility),
    showInImap: record.showInImap !== false,
  };
}

/** The rows of a `getLabels` reply: the labels the service flags as system ones stay out. */
export function labelRowsFrom(records: unknown): LabelRow[] {
  if (!Array.isArray(records)) return [];
  return records
    .filter((record): record is Record<string, unknown> => !!record && typeof record === 'object')
    .filter((record) => record.system !== true)
    .map(labelRowFrom);
}

export function dotColor(row: Pick<LabelRow, 'color'>): string {
  return row.color || DEFAULT_LABEL_COLOR;
}

/** The shown name of the parent: its display name, or the slug when no listed label has it. */
export function parentName(parentSlug: string, rows: readonly LabelRow[]): string {
  return rows.find((row) => row.slug === parentSlug)?.displayName ?? parentSlug;
}

/** Slugs of every label below `slug`, however deep. */
function descendantSlugs(slug: string, rows: readonly LabelRow[]): Set<string> {
  const found = new Set<string>();
  const queue = [slug];
  while (queue.length) {
    const parent = queue.shift()!;
    for (const row of rows) {
      if (row.parentSlug === parent && !found.has(row.slug) && row.slug !== slug) {
        found.add(row.slug);
        queue.push(row.slug);
      }
    }
  }
  return found;
}

/**
 * The labels a label may be nested under. For an edited label neither itself nor anything below
 * it qualifies: nesting a label under its own child would make a loop the service refuses.
 */
export function nestChoices(rows: readonly LabelRow[], edited?: Pick<LabelRow, '_id' | 'slug'>): LabelRow[] {
  if (!edited) return [...rows];
  const below = descendantSlugs(edited.slug, rows);
  return rows.filter((row) => row._id !== edited._id && !below.has(row.slug));
}

export function createLabelBody(form: NewLabelForm): Record<string, unknown> {
  return {
    displayName: form.displayName,
    color: form.color,
    parentSlug: form.parentSlug || null,
    visibility: 'show',
    showInImap: true,
    showInMessageList: true,
  };
}

export function updateLabelBody(row: LabelRow): Record<string, unknown> {
  return {
    displayName: row.displayName,
    color: row.color,
    parentSlug: row.parentSlug || null,
    visibility: row.visibility,
    showInImap: row.showInImap,
  };
}

/** Lower case, every run of white space to "-". */
export function localLabelSlug(displayName: string): string {
  return displayName.toLowerCase().replace(/\s+/g, '-');
}

/** What the list shows for a label the service did not confirm; gone at the next load. */
export function localLabelRow(form: NewLabelForm, mailboxId: string, now: number): LabelRow {
  return {
    _id: `local_${now}`,
    mailboxId,
    slug: localLabelSlug(form.displayName),
    displayName: form.displayName,
    color: form.color || DEFAULT_LABEL_COLOR,
    parentSlug: form.parentSlug || null,
    visibility: 'show',
    showInMessageList: true,
    showInImap: true,
  };
}
