// Pure rules of the message view: which messages show, what the header lines say, and how
// recipients and folders read. Kept apart from the component so each rule is testable alone.
import type { MailMessage } from '@/data/offline';
import { currentLocale, t } from '@/i18n';
import { folderDisplayName } from '@/mail/workspace/folder-display-name';

/** A message as the view reads it: the mapped record, with the fields the service may add. */
export interface ViewMessage extends MailMessage {
  ccAddresses?: string[];
  spamScore?: number | null;
  dispositionNotificationTo?: string;
  headers?: Record<string, string> | Array<{ name: string; value: string }>;
}

export type ThreadItem<M> = { kind: 'message'; message: M; index: number } | { kind: 'counter'; hidden: number };

/** How many trailing messages a long conversation keeps in view. */
export function trailingCount(n: number): number {
  if (n <= 10) return 2;
  if (n <= 20) return Math.min(4, Math.ceil(0.2 * n));
  return Math.min(6, Math.ceil(0.15 * n));
}

export function visibleThreadItems<M>(messages: readonly M[], expandedAll: boolean): ThreadItem<M>[] {
  const n = messages.length;
  const all = messages.map((message, index): ThreadItem<M> => ({ kind: 'message', message, index }));
  if (n <= 4 || expandedAll) return all;
  const r = trailingCount(n);
  const hidden = n - 1 - r;
  const items: ThreadItem<M>[] = [all[0]];
  if (hidden > 0) items.push({ kind: 'counter', hidden });
  return items.concat(all.slice(n - r));
}

/** Indices the counter's click collapses: the second up to the one before the trailing ones. */
export function indicesHiddenByCounter(n: number): number[] {
  if (n <= 4) return [];
  const end = n - trailingCount(n);
  const out: number[] = [];
  for (let i = 1; i < end; i++) out.push(i);
  return out;
}

/** Ids that start collapsed: every message but the last read one (the last never collapses). */
export function initiallyCollapsed(messages: readonly Pick<MailMessage, '_id' | 'isRead'>[]): Set<string> {
  let keep = -1;
  for (let i = messages.length - 1; i >= 0; i--) {
    if (messages[i].isRead) {
      keep = i;
      break;
    }
  }
  const collapsed = new Set<string>();
  messages.forEach((message, i) => {
    if (i !== keep && i !== messages.length - 1) collapsed.add(message._id);
  });
  return collapsed;
}

/** The address inside "<…>", else the whole text; lower-cased and trimmed. */
export function addressOf(text: string): string {
  const match = /<([^<>]*)>/.exec(text);
  return (match ? match[1] : text).trim().toLowerCase();
}

/** The display part of "Name <address>", else the text. */
export function displayNameOf(text: string): string {
  const match = /^\s*"?([^"<]*?)"?\s*<[^<>]*>\s*$/.exec(text);
  return match && match[1] !== '' ? match[1] : text.trim();
}

export function recipientSummary(recipients: readonly string[], mailbox: string): string {
  if (recipients.length === 0) return '';
  const me = mailbox.trim().toLowerCase();
  const others = recipients.filter((text) => addressOf(text) !== me);
  if (me !== '' && others.length < recipients.length) {
    const k = others.length;
    if (k === 0) return t('thread.toMe');
    return k === 1 ? t('thread.toMeAndOne') : t('thread.toMeAndMany', { count: k });
  }
  const name = displayNameOf(recipients[0]);
  const m = recipients.length - 1;
  if (m === 0) return t('thread.toName', { name });
  return m === 1 ? t('thread.toNameAndOne', { name }) : t('thread.toNameAndMany', { name, count: m });
}

/** Reply all is offered when more than one distinct address besides the mailbox took part. */
export function offersReplyAll(message: Pick<ViewMessage, 'fromAddress' | 'toAddresses' | 'ccAddresses'>, mailbox: string): boolean {
  const me = mailbox.trim().toLowerCase();
  const texts = [message.fromAddress ?? '', ...(message.toAddresses ?? []), ...(message.ccAddresses ?? [])];
  const distinct = new Set(texts.map((text) => text.trim().toLowerCase()).filter((text) => text !== '' && text !== me));
  return distinct.size > 1;
}

/** Service folder names that the catalogue knows under another slug. */
const FOLDER_ALIASES: Record<string, string> = { junk: 'spam', 'all-mail': 'all', allmail: 'all' };

/** The chip naming a message's folder: system folders in the user's language. */
export function folderBadge(folder: string | null | undefined): string {
  if (!folder) return '';
  const slug = folder.toLowerCase();
  return folderDisplayName(FOLDER_ALIASES[slug] ?? slug, slug.charAt(0).toUpperCase() + slug.slice(1), t);
}

const AVATAR_COLOURS = [
  'bg-blue-100 text-blue-800',
  'bg-green-100 text-green-800',
  'bg-purple-100 text-purple-800',
  'bg-orange-100 text-orange-800',
  'bg-pink-100 text-pink-800',
  'bg-cyan-100 text-cyan-800',
] as const;

export function avatarOf(message: Pick<MailMessage, 'fromName' | 'fromAddress'>): { initial: string; colour: string } {
  const name = message.fromName || message.fromAddress || '';
  const initial = name.charAt(0).toUpperCase();
  return { initial, colour: AVATAR_COLOURS[name === '' ? 0 : name.charCodeAt(0) % 6] };
}

function startOfDay(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

/** The header date: the time today, "n days ago" within a week, else month and day. */
export function headerDate(receivedAt: string, now: Date = new Date()): string {
  const date = new Date(receivedAt);
  if (Number.isNaN(date.getTime())) return '';
  const days = Math.round((startOfDay(now) - startOfDay(date)) / 86_400_000);
  const locale = currentLocale();
  if (days <= 0) return date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
  if (days === 1) return t('thread.dayAgo');
  if (days <= 7) return t('thread.daysAgo', { days });
  return date.toLocaleDateString(locale, { month: 'short', day: 'numeric' });
}

export function detailsDate(receivedAt: string): string {
  const date = new Date(receivedAt);
  if (Number.isNaN(date.getTime())) return receivedAt;
  const locale = currentLocale();
  const day = date.toLocaleDateString(locale, { month: 'short', day: 'numeric', year: 'numeric' });
  const time = date.toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
  return t('thread.dateAtTime', { day, time });
}

/** The address a read receipt goes to: the field, else the header in any case. */
export function readReceiptAddress(message: Pick<ViewMessage, 'dispositionNotificationTo' | 'headers'>): string {
  if (message.dispositionNotificationTo) return message.dispositionNotificationTo;
  const headers = message.headers;
  if (!headers) return '';
  const entries = Array.isArray(headers) ? headers.map((h) => [h.name, h.value] as const) : Object.entries(headers);
  const found = entries.find(([name]) => String(name).toLowerCase() === 'disposition-notification-to');
  return found ? String(found[1] ?? '') : '';
}

/** The lines of Show Original, as plain text. */
export function originalText(message: ViewMessage): string {
  // untranslated: a technical dump, labelled like the message headers it shows.
  return [
    `From: ${message.fromName} <${message.fromAddress}>`,
    `To: ${(message.toAddresses ?? []).join(', ')}`,
    `Subject: ${message.subject}`,
    `Date: ${message.receivedAt}`,
    `Message-ID: ${message.messageId}`,
    '',
    '--- Headers ---',
    `Folder: ${message.folder}`,
    `Size: ${message.sizeBytes || 0} bytes`,
    `Read: ${Boolean(message.isRead)}`,
    `Starred: ${Boolean(message.isStarred)}`,
    `Spam: ${Boolean(message.isSpam)}`,
    `Spam Score: ${message.spamScore ?? 'N/A'}`,
    '',
    '--- Body (HTML) ---',
    message.bodyHtml || '(none)',
    '',
    '--- Body (Text) ---',
    message.bodyText || '(none)',
  ].join('\n');
}
