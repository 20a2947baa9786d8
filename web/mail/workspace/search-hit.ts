// A server search hit as a `MailMessage`, so results list, group and open like folder mail.
import type { MailMessage } from '@/data/offline';
import { NO_SUBJECT } from '@/data/offline/normalize';
import { folderSlug } from './folders';

type Hit = Record<string, unknown>;

// Service dates come as ISO text, epoch seconds or epoch milliseconds.
const SECONDS_LIMIT = 100_000_000_000;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function hitDate(value: unknown): string {
  if (typeof value === 'number' && Number.isFinite(value)) {
    const date = new Date(Math.abs(value) < SECONDS_LIMIT ? value * 1000 : value);
    if (!Number.isNaN(date.getTime())) return date.toISOString();
  }
  if (typeof value === 'string' && value.trim() !== '') return value;
  return new Date().toISOString();
}

export function searchHitToMessage(hit: Hit, mailboxId: string): MailMessage {
  // The folder's slug, as the folder list names it: "INBOX" is "inbox", "My Projects" is "my-projects".
  const folder = folderSlug(text(hit.folder)) || 'inbox';
  const flags = hit.flags && typeof hit.flags === 'object' ? (hit.flags as Hit) : {};
  const receivedAt = hitDate(hit.date);
  return {
    _id: text(hit.filename),
    mailboxId,
    folder,
    messageId: text(hit.messageId),
    fromAddress: text(hit.from),
    fromName: text(hit.fromName),
    toAddresses: Array.isArray(hit.to) ? hit.to.filter((entry): entry is string => typeof entry === 'string') : [],
    subject: text(hit.subject).trim() || NO_SUBJECT,
    preview: text(hit.preview).trim(),
    hasAttachments: Boolean(hit.hasAttachments),
    labelSlugs: [],
    isImportant: false,
    attachmentCount: 0,
    sizeBytes: typeof hit.size === 'number' ? hit.size : 0,
    isRead: Boolean(flags.seen),
    isStarred: Boolean(flags.flagged),
    isDraft: Boolean(flags.draft),
    isSpam: folder === 'spam' || folder === 'junk',
    hasDraft: false,
    threadId: text(hit.threadId) || undefined,
    inReplyTo: text(hit.inReplyTo),
    receivedAt,
    createdAt: receivedAt,
  };
}
