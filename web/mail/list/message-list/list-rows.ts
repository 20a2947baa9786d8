// The rows as the list shows them. Everything a row needs that costs work (its label, date text,
// sort keys, every message id) is worked out at most once per conversation, not per render or
// comparison, and only for the rows that are shown or sorted.
import type { Translate } from '@/i18n/format';
import type { MailThread } from '@/mail/workspace/grouping';
import { starVariants } from '@/mail/list/triage/star-variants';
import type { ClassicSort } from './list-preferences';
import { correspondentLabel, formatListDate, parseTime, trashRetentionLabel, type ContactName } from './row-text';

export interface ListRow {
  thread: MailThread;
  /** The `_id` of the latest message: the row's id in every event. */
  id: string;
  /** Every message id of the conversation, newest first. */
  messageIds: string[];
  label: string;
  dateText: string;
  /** Sort keys of the classic table. */
  time: number;
  subjectKey: string;
  correspondentKey: string;
  /** The star the row shows: the latest message's variant, else yellow when any message is starred. */
  starValue: string | null;
}

/** The catalogue texts rows show, looked up once per list rather than once per row. */
export interface RowTexts {
  noSubject: string;
  draft: string;
  dragToMove: string;
  selectRow: (name: string) => string;
  /** What a row says to a screen reader: unread state, correspondent, subject and date. */
  rowLabel: (row: { unread: boolean; name: string; subject: string; date: string }) => string;
  /** The trash's note on how long a message is kept. */
  retention: (trashedAt: unknown) => string;
  attachments: string;
  /** The star button's name for a row's star value. */
  star: (value: string | null) => string;
  important: string;
  importantHint: string;
  notSpam: string;
  restore: string;
  archive: string;
  markRead: string;
  markUnread: string;
  snooze: string;
  label: string;
  delete: string;
}

/**
 * A catalogue text with named parts, looked up once and then filled by plain joining: every row
 * entering the window names itself twice, and a catalogue lookup per name cost more than the row.
 */
export function partsText<Part extends string>(t: Translate, key: string, parts: readonly Part[]): (values: Record<Part, string>) => string {
  const MARK = '\u0000';
  const pieces = t(key, Object.fromEntries(parts.map((part, index) => [part, `${MARK}${index}${MARK}`]))).split(MARK);
  // Text, part index, text, part index, …, text.
  return (values) => {
    let text = pieces[0];
    for (let index = 1; index < pieces.length; index += 2) text += values[parts[Number(pieces[index])]] + pieces[index + 1];
    return text;
  };
}

/** The row texts in the user's language, looked up once for every row of the list. */
export function listRowTexts(t: Translate): RowTexts {
  const selectRow = partsText(t, 'list.selectRow', ['name']);
  const readLabel = partsText(t, 'messageList.rowLabel', ['name', 'subject', 'date']);
  const unreadLabel = partsText(t, 'messageList.rowLabelUnread', ['name', 'subject', 'date']);
  const unstarred = t('list.star');
  const starNames = new Map(starVariants.map((variant) => [variant.id, t(variant.labelKey)]));
  return {
    noSubject: t('thread.noSubject'),
    draft: t('messageList.draft'),
    dragToMove: t('list.dragToMove'),
    selectRow: (name: string) => selectRow({ name }),
    rowLabel: ({ unread, ...parts }) => (unread ? unreadLabel : readLabel)(parts),
    retention: (trashedAt: unknown) => trashRetentionLabel(trashedAt, t),
    attachments: t('list.attachments'),
    star: (value: string | null) => (value ? starNames.get(value) : undefined) ?? unstarred,
    important: t('list.important'),
    importantHint: t('list.importantHint'),
    notSpam: t('list.notSpam'),
    restore: t('list.restore'),
    archive: t('list.archive'),
    markRead: t('list.markRead'),
    markUnread: t('list.markUnread'),
    snooze: t('list.snooze'),
    label: t('list.label'),
    delete: t('list.delete'),
  };
}

const SORT_PREFIX = /^\s*((re|fwd?|aw|wg|tr|sv|vs)\s*:\s*)+/i;

export function subjectSortKey(subject: string | null | undefined): string {
  return (subject ?? '').replace(SORT_PREFIX, '').trim().toLowerCase();
}

export interface RowContext {
  threadingEnabled: boolean;
  activeFolder: string;
  contacts?: readonly ContactName[];
  /** The user's language, for the date. */
  locale: string;
  /** What a draft without a recipient is called. */
  draftLabel: string;
  now?: Date;
}

type StarredMessage = { starVariant?: string | null; isStarred?: boolean };

export function rowStarValue(thread: MailThread): string | null {
  const variant = (thread.latest as StarredMessage).starVariant;
  if (typeof variant === 'string' && variant) return variant;
  return thread.hasStarred ? 'yellow-star' : null;
}

/**
 * A row whose texts and keys are worked out when first asked for, then kept: opening a folder
 * builds a row for every conversation, while the window shows a few dozen of them and the
 * classic table's sort keys are wanted only when it sorts by them.
 */
class LazyListRow implements ListRow {
  readonly id: string;
  readonly starValue: string | null;
  private cachedLabel?: string;
  private cachedDateText?: string;
  private cachedTime?: number;
  private cachedSubjectKey?: string;
  private cachedCorrespondentKey?: string;
  private cachedMessageIds?: string[];

  constructor(
    readonly thread: MailThread,
    private readonly context: RowContext,
  ) {
    this.id = thread.latest._id;
    this.starValue = rowStarValue(thread);
  }

  get label(): string {
    return (this.cachedLabel ??= correspondentLabel(this.thread, this.context));
  }

  get dateText(): string {
    return (this.cachedDateText ??= formatListDate(this.thread.latest.receivedAt, this.context.locale, this.context.now));
  }

  get time(): number {
    if (this.cachedTime === undefined) {
      const time = parseTime(this.thread.latest.receivedAt);
      this.cachedTime = Number.isFinite(time) ? time : 0;
    }
    return this.cachedTime;
  }

  get subjectKey(): string {
    return (this.cachedSubjectKey ??= subjectSortKey(this.thread.latest.subject));
  }

  get correspondentKey(): string {
    return (this.cachedCorrespondentKey ??= this.label.toLowerCase());
  }

  get messageIds(): string[] {
    return (this.cachedMessageIds ??= this.thread.messages.map((message) => message._id));
  }
}

export function buildListRow(thread: MailThread, context: RowContext): ListRow {
  return new LazyListRow(thread, context);
}

function compareKeys(a: string | number, b: string | number): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Sorts by the table's column; date-descending is the order rows arrive in and is kept as is. */
export function sortRows(rows: readonly ListRow[], sort: ClassicSort): readonly ListRow[] {
  if (sort.col === 'date' && sort.dir === 'desc') return rows;
  const key = (row: ListRow): string | number =>
    sort.col === 'date' ? row.time : sort.col === 'subject' ? row.subjectKey : row.correspondentKey;
  const factor = sort.dir === 'asc' ? 1 : -1;
  // Array.prototype.sort is stable, so equal keys keep the incoming order.
  return [...rows].sort((a, b) => factor * compareKeys(key(a), key(b)));
}

/** Every message id of the rows whose latest ids are given, in the order given. */
export function conversationMessageIds(rows: readonly ListRow[], latestIds: readonly string[]): string[] {
  const byId = new Map(rows.map((row) => [row.id, row]));
  const out: string[] = [];
  const seen = new Set<string>();
  for (const id of latestIds) {
    for (const messageId of byId.get(id)?.messageIds ?? [id]) {
      if (!seen.has(messageId)) {
        seen.add(messageId);
        out.push(messageId);
      }
    }
  }
  return out;
}
