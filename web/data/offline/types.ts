// The client's one message shape and the records of the offline database.

/** An attachment reference from a message body reply; readers add the owning `messageId`. */
export interface MailAttachment {
  blobId: string;
  filename: string;
  contentType: string;
  size: number;
  /** "inline" for inline parts. */
  disposition?: string;
  /** Set on inline images. */
  contentId?: string;
  messageId?: string;
}

export interface MailMessage {
  _id: string;
  mailboxId: string;
  folder: string;
  messageId: string;
  fromAddress: string;
  fromName: string;
  toAddresses: string[];
  subject: string;
  preview: string;
  hasAttachments: boolean;
  labelSlugs: string[];
  isImportant: boolean;
  attachmentCount: number;
  sizeBytes: number;
  isRead: boolean;
  isStarred: boolean;
  /** The star the user chose for a starred message ("red-star", …); the service keeps only starred or not. */
  starVariant?: string;
  isSpam: boolean;
  threadId?: string;
  inReplyTo: string;
  isDraft: boolean;
  trashedAt?: string;
  draftFilename?: string;
  hasDraft: boolean;
  receivedAt: string;
  createdAt: string;
  bodyHtml?: string;
  bodyText?: string;
  attachments?: MailAttachment[];
  /** Only on the rows of the scheduled view. */
  submissionId?: string;
  /** Where the sender asked a read receipt to go, when they asked for one. */
  dispositionNotificationTo?: string;
  /** The service keeps that a read receipt for it went out. */
  mdnSent?: boolean;
}

/** A message as the "messages" store holds it. */
export interface StoredMessage extends MailMessage {
  id: string;
}

export interface StoredBody {
  id: string;
  html: string;
  text: string;
  /** Epoch ms. */
  cachedAt: number;
  /** The attachment list of the body reply, so a message opened offline still lists them. */
  attachments?: MailAttachment[];
}

export interface StoredAttachment {
  blobId: string;
  messageId: string;
  filename: string;
  contentType: string;
  size: number;
  blob: Blob;
  /** Epoch ms. */
  cachedAt: number;
}

export interface OfflineStats {
  messageCount: number;
  bodyCount: number;
  attachmentCount: number;
  usedBytes?: number;
  quotaBytes?: number;
}
