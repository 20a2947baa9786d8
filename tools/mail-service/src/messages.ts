// Building stored messages and the records the API answers with.
import { createHash } from 'node:crypto';
import { filenameFor } from './mailbox';
import type { AttachmentRef, StoredBlob, StoredMessage } from './model';

export function htmlToText(html: string): string {
  return html
    .replace(/<(style|script)[^>]*>[\s\S]*?<\/\1>/gi, '')
    .replace(/<br\s*\/?>|<\/p>|<\/div>|<\/li>/gi, '\n')
    .replace(/<[^>]+>/g, '')
    .replace(/&nbsp;/g, ' ')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, '&')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

export function escapeHtml(s: string): string {
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

export function threadIdFor(rootMessageId: string): string {
  return 't' + createHash('sha1').update(rootMessageId).digest('hex').slice(0, 16);
}

export type MessageFields = Partial<StoredMessage> & Pick<StoredMessage, 'uid' | 'folder' | 'from' | 'subject' | 'date'>;

/** A maildir-style unique name: delivery second, a per-service counter and the host. */
export function newUid(counterId: string, date: number): string {
  return `${Math.floor(date / 1000)}.${counterId}.velmora`;
}

/** A complete message record from the fields given; ids, preview, size and thread are derived. */
export function buildMessage(fields: MessageFields, domain = 'velmora.test'): StoredMessage {
  const uid = fields.uid;
  const text = fields.text ?? (fields.html ? htmlToText(fields.html) : '');
  const html = fields.html ?? '';
  const messageId = fields.messageId || `<${uid}@${domain}>`;
  const references = fields.references ?? [];
  const attachments = fields.attachments ?? [];
  const seen = fields.seen ?? false;
  return {
    uid,
    filename: filenameFor(uid, seen),
    folder: fields.folder,
    messageId,
    from: fields.from,
    fromName: fields.fromName ?? '',
    to: fields.to ?? [],
    cc: fields.cc ?? [],
    bcc: fields.bcc ?? [],
    subject: fields.subject,
    text,
    html,
    date: fields.date,
    seen,
    flagged: fields.flagged ?? false,
    labelSlugs: fields.labelSlugs ?? [],
    threadId: fields.threadId ?? threadIdFor(references[0] ?? (fields.inReplyTo || messageId)),
    inReplyTo: fields.inReplyTo ?? '',
    references,
    isDraft: fields.isDraft ?? false,
    attachments,
    size: fields.size ?? 600 + text.length + html.length + attachments.reduce((n, a) => n + Math.ceil(a.size * 1.37), 0),
    trashedAt: fields.trashedAt,
    snoozedUntil: fields.snoozedUntil,
    dispositionNotificationTo: fields.dispositionNotificationTo,
    raw: fields.raw,
  };
}

export function preview(msg: StoredMessage): string {
  return msg.text.replace(/\s+/g, ' ').trim().slice(0, 160);
}

/** The list record of a message. */
export function apiMessage(msg: StoredMessage): Record<string, unknown> {
  return {
    id: msg.filename,
    filename: msg.filename,
    folder: msg.folder,
    messageId: msg.messageId,
    from: msg.from,
    fromName: msg.fromName,
    to: msg.to,
    cc: msg.cc,
    subject: msg.subject,
    preview: preview(msg),
    date: new Date(msg.date).toISOString(),
    size: msg.size,
    hasAttachments: msg.attachments.some((a) => a.disposition === 'attachment'),
    attachmentCount: msg.attachments.filter((a) => a.disposition === 'attachment').length,
    flags: { seen: msg.seen, flagged: msg.flagged },
    isRead: msg.seen,
    isStarred: msg.flagged,
    labelSlugs: msg.labelSlugs,
    threadId: msg.threadId,
    inReplyTo: msg.inReplyTo,
    isDraft: msg.isDraft,
    hasDraft: false,
    ...(msg.trashedAt !== undefined ? { trashedAt: new Date(msg.trashedAt).toISOString() } : {}),
    ...(msg.snoozedUntil !== undefined ? { snoozedUntil: new Date(msg.snoozedUntil).toISOString() } : {}),
    ...(msg.dispositionNotificationTo ? { dispositionNotificationTo: msg.dispositionNotificationTo } : {}),
    ...(msg.mdnSent ? { mdnSent: true } : {}),
  };
}

/** The full record of one message: the list fields plus bodies and attachments. */
export function apiMessageDetail(msg: StoredMessage): Record<string, unknown> {
  return {
    ...apiMessage(msg),
    html: msg.html,
    text: msg.text,
    attachments: msg.attachments,
    bcc: msg.bcc,
    references: msg.references,
  };
}

export function storeBlob(blobs: Map<string, StoredBlob>, id: string, blob: StoredBlob): AttachmentRef {
  blobs.set(id, blob);
  return { blobId: id, filename: blob.filename, contentType: blob.contentType, size: blob.bytes.length, disposition: 'attachment' };
}
