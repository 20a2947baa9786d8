// What a row says: its correspondent label, its date, the trash retention note and the avatar.
import { formatCount, type Translate } from '@/i18n/format';
import type { MailThread } from '@/mail/workspace/grouping';

export interface ContactName {
  email: string;
  name?: string;
}

const NAME_WITH_ADDRESS = /^\s*"?([^"<]*?)"?\s*<([^>]*)>\s*$/;

function firstWord(participant: string): string {
  const word = participant.trim().split(/\s+/)[0] ?? '';
  const at = word.indexOf('@');
  return at >= 0 ? word.slice(0, at) : word;
}

function recipientLabel(recipient: string, contacts: readonly ContactName[]): string {
  const match = NAME_WITH_ADDRESS.exec(recipient);
  if (match && match[1].trim()) return match[1].trim();
  const address = (match ? match[2] : recipient).trim();
  const needle = address.toLowerCase();
  const known = contacts.find((contact) => contact.email.toLowerCase() === needle);
  return known?.name?.trim() || address;
}

export function correspondentLabel(
  thread: MailThread,
  options: { threadingEnabled: boolean; activeFolder: string; contacts?: readonly ContactName[]; draftLabel: string },
): string {
  const { participants, latest } = thread;
  if (options.threadingEnabled && participants.length > 1) {
    const names = participants.map(firstWord);
    if (names.length > 3) return `${names[0]} .. ${names[names.length - 1]}`;
    return names.join(', ');
  }
  if (options.activeFolder === 'sent' || options.activeFolder === 'drafts') {
    const first = latest.toAddresses?.[0];
    if (!first || !first.trim()) return options.draftLabel;
    return recipientLabel(first, options.contacts ?? []);
  }
  return latest.fromName || latest.fromAddress || '';
}

interface DateFormats {
  time: Intl.DateTimeFormat;
  monthDay: Intl.DateTimeFormat;
  full: Intl.DateTimeFormat;
}

// Formatters are costly to build; one set per language serves every row.
const dateFormats = new Map<string, DateFormats>();

function dateFormatsFor(locale: string): DateFormats {
  let formats = dateFormats.get(locale);
  if (!formats) {
    formats = {
      time: new Intl.DateTimeFormat(locale, { hour: 'numeric', minute: '2-digit' }),
      monthDay: new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric' }),
      full: new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', year: 'numeric' }),
    };
    dateFormats.set(locale, formats);
  }
  return formats;
}

export function parseTime(value: string | number | null | undefined): number {
  if (value == null || value === '') return Number.NaN;
  return typeof value === 'number' ? value : new Date(value).getTime();
}

/** Today's mail by its time, this year's by month and day, older mail with its year. */
export function formatListDate(value: string | number | null | undefined, locale: string, now: Date = new Date()): string {
  const time = parseTime(value);
  if (!Number.isFinite(time)) return '';
  const date = new Date(time);
  const formats = dateFormatsFor(locale);
  if (
    date.getFullYear() === now.getFullYear() &&
    date.getMonth() === now.getMonth() &&
    date.getDate() === now.getDate()
  ) {
    return formats.time.format(date);
  }
  if (date.getFullYear() === now.getFullYear()) return formats.monthDay.format(date);
  return formats.full.format(date);
}

/**
 * The time a message went to the trash, in ms. The service sends Unix seconds; older caches
 * and some replies hold ISO text. Both are read.
 */
export function readTrashedAt(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value * 1000 : null;
  if (typeof value !== 'string' || value.trim() === '') return null;
  const text = value.trim();
  if (/^\d+(\.\d+)?$/.test(text)) return Number(text) * 1000;
  const time = Date.parse(text);
  return Number.isFinite(time) ? time : null;
}

const RETENTION_DAYS = 30;
const DAY_MS = 86_400_000;

export function trashRetentionLabel(trashedAt: unknown, t: Translate, now: number = Date.now()): string {
  const at = readTrashedAt(trashedAt);
  if (at === null) return '';
  const days = RETENTION_DAYS - Math.floor((now - at) / DAY_MS);
  if (days <= 0) return t('messageList.deletingSoon');
  if (days === 1) return t('messageList.oneDayLeft');
  return t('messageList.daysLeft', { days });
}

const AVATAR_COLOURS = [
  'bg-red-400',
  'bg-orange-400',
  'bg-amber-500',
  'bg-emerald-500',
  'bg-teal-500',
  'bg-sky-500',
  'bg-indigo-500',
  'bg-violet-500',
  'bg-fuchsia-500',
  'bg-pink-500',
  'bg-rose-400',
] as const;

export function avatarInitial(label: string): string {
  const first = label.trim().charAt(0);
  return first ? first.toUpperCase() : '?';
}

export function avatarColour(label: string): string {
  const first = label.trim().charAt(0) || '?';
  return AVATAR_COLOURS[first.charCodeAt(0) % AVATAR_COLOURS.length];
}

export interface PageRangeInput {
  page: number;
  pageSize: number;
  rows: number;
  serverTotalCount?: number | null;
  hasMoreOnServer: boolean;
}

/** "1-50 of 143", with "+" on the total while the service holds more than it counted. */
export function pageRangeLabel(
  { page, pageSize, rows, serverTotalCount, hasMoreOnServer }: PageRangeInput,
  t: Translate,
  locale: string,
): string {
  if (rows <= 0) return '';
  const serverTotal = serverTotalCount ?? 0;
  const total = serverTotal > 0 ? Math.max(serverTotal, rows) : rows;
  const first = (page - 1) * pageSize + 1;
  const last = Math.min(page * pageSize, rows);
  const plus = hasMoreOnServer && serverTotal <= rows ? '+' : '';
  return t('messageList.rangeLabel', {
    start: formatCount(first, locale),
    end: formatCount(last, locale),
    total: formatCount(total, locale) + plus,
  });
}
