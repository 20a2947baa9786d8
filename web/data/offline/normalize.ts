// The one mapping from the service's message record to `MailMessage`.
import type { MailMessage } from './types';

type ApiRecord = Record<string, unknown>;

const PLACEHOLDER_SUBJECTS = new Set(['(draft)', '(no subject)']);
/** What a record holds for a message without a subject; screens show it in the user's language. */
export const NO_SUBJECT = '(No Subject)';

/** A record's subject as a screen shows it: `placeholder` for a message without one. */
export function shownSubject(subject: string | null | undefined, placeholder: string): string {
  return !subject || subject === NO_SUBJECT ? placeholder : subject;
}

/** Messages whose date the service left out: their `receivedAt` is only the time they were mapped. */
const undatedMessages = new WeakSet<MailMessage>();

/** True when `receivedAt` was made up at mapping time because the service gave no date. */
export function hasMappedDateOnly(message: MailMessage): boolean {
  return undatedMessages.has(message);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : 0;
}

function stringList(value: unknown[]): string[] {
  return value.filter((entry): entry is string => typeof entry === 'string');
}

function addresses(value: unknown): string[] {
  if (Array.isArray(value)) return stringList(value);
  if (typeof value !== 'string' || value === '') return [];
  if (value.trimStart().startsWith('[')) {
    try {
      const parsed = JSON.parse(value) as unknown;
      if (Array.isArray(parsed)) return stringList(parsed);
    } catch {
      // Not a JSON list after all: the text is one address.
    }
  }
  return [value];
}

function subject(value: unknown): string {
  const trimmed = text(value).trim();
  return trimmed === '' || PLACEHOLDER_SUBJECTS.has(trimmed.toLowerCase()) ? NO_SUBJECT : trimmed;
}

// Service dates come as ISO text, as epoch seconds or as epoch milliseconds.
const SECONDS_LIMIT = 100_000_000_000;

/** The ISO text of a date value; undefined when there is none. */
function isoDate(value: unknown): string | undefined {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? undefined : value.toISOString();
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return undefined;
    const ms = Math.abs(value) < SECONDS_LIMIT ? value * 1000 : value;
    const date = new Date(ms);
    return Number.isNaN(date.getTime()) ? undefined : date.toISOString();
  }
  if (typeof value === 'string' && value.trim() !== '') return value;
  return undefined;
}

function flagOf(record: ApiRecord, flag: 'seen' | 'flagged', fallback: string): boolean {
  const flags = record.flags;
  if (flags && typeof flags === 'object') return Boolean((flags as ApiRecord)[flag]);
  return Boolean(record[fallback]);
}

export function normalizeApiMessage(apiMessage: ApiRecord, folderSlug: string, mailboxId: string): MailMessage {
  const labelSlugs = Array.isArray(apiMessage.labelSlugs) ? stringList(apiMessage.labelSlugs) : [];
  const isDraft = Boolean(apiMessage.isDraft);
  const date = isoDate(apiMessage.date);
  const receivedAt = date ?? new Date().toISOString();
  const message: MailMessage = {
    _id: text(apiMessage.filename) || text(apiMessage.id),
    mailboxId,
    folder: folderSlug,
    messageId: text(apiMessage.messageId),
    fromAddress: text(apiMessage.from) || text(apiMessage.fromAddress),
    fromName: text(apiMessage.fromName),
    toAddresses: addresses(apiMessage.to),
    subject: subject(apiMessage.subject),
    preview: text(apiMessage.preview).trim(),
    hasAttachments: Boolean(apiMessage.hasAttachments),
    labelSlugs,
    isImportant: labelSlugs.includes('important'),
    attachmentCount: count(apiMessage.attachmentCount),
    sizeBytes: count(apiMessage.size),
    isRead: flagOf(apiMessage, 'seen', 'isRead'),
    isStarred: flagOf(apiMessage, 'flagged', 'isStarred'),
    isSpam: folderSlug === 'spam' || folderSlug === 'junk',
    inReplyTo: text(apiMessage.inReplyTo),
    isDraft,
    hasDraft: Boolean(apiMessage.hasDraft),
    receivedAt,
    createdAt: receivedAt,
  };
  if (typeof apiMessage.threadId === 'string') message.threadId = apiMessage.threadId;
  if (typeof apiMessage.trashedAt === 'string') message.trashedAt = apiMessage.trashedAt;
  if (isDraft && typeof apiMessage.filename === 'string') message.draftFilename = apiMessage.filename;
  const receiptTo = text(apiMessage.dispositionNotificationTo).trim();
  if (receiptTo) message.dispositionNotificationTo = receiptTo;
  if (apiMessage.mdnSent === true) message.mdnSent = true;
  if (date === undefined) undatedMessages.add(message);
  return message;
}

/** The slug the client files a service folder's messages under: "Junk" is "spam", "My Projects" is "my-projects". */
export function folderSlugOf(serviceName: string): string {
  const slug = serviceName.toLowerCase().replace(/^\./, '').replace(/\s+/g, '-').replace(/[^a-z0-9-]/g, '');
  return slug === 'junk' ? 'spam' : slug;
}
