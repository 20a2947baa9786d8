// Records the service keeps in memory.

export interface AttachmentRef {
  blobId: string;
  filename: string;
  contentType: string;
  size: number;
  disposition: 'attachment' | 'inline';
  contentId?: string;
}

export interface StoredBlob {
  mailboxId: string;
  filename: string;
  contentType: string;
  bytes: Buffer;
}

export interface StoredMessage {
  /** Stable part of the file name; the flag suffix after ":2," changes with the read state. */
  uid: string;
  filename: string;
  folder: string;
  messageId: string;
  from: string;
  fromName: string;
  to: string[];
  cc: string[];
  bcc: string[];
  subject: string;
  text: string;
  html: string;
  date: number;
  seen: boolean;
  flagged: boolean;
  labelSlugs: string[];
  threadId: string;
  inReplyTo: string;
  references: string[];
  isDraft: boolean;
  attachments: AttachmentRef[];
  size: number;
  trashedAt?: number;
  snoozedUntil?: number;
  /** The sender asked for a read receipt to this address. */
  dispositionNotificationTo?: string;
  /** A read receipt for it went out (the IMAP keyword $MDNSent): no client offers a second. */
  mdnSent?: boolean;
  /**
   * The original bytes when the message came in raw (mbox import, local delivery keeps none), one
   * character per byte (latin1), so 8-bit and binary parts leave exactly as they came.
   */
  raw?: string;
}

export interface User {
  id: string;
  email: string;
  password: string;
  displayName: string;
  mailboxId: string;
}

export interface Label {
  _id: string;
  slug: string;
  displayName: string;
  color: { bg: string; fg: string };
  parentSlug: string | null;
  visibility: 'show' | 'hide' | 'show-if-unread';
  showInMessageList: boolean;
  showInImap: boolean;
  sortOrder: number;
  system?: boolean;
}

export interface Contact {
  _id: string;
  mailboxId: string;
  firstName: string;
  lastName: string;
  email: string;
  company: string;
  phone: string;
}

export interface Calendar {
  id: string;
  name: string;
  color: string;
  isDefault: boolean;
}

export interface CalendarEvent {
  id: string;
  calendarId: string;
  title: string;
  description: string;
  start: string;
  duration: string;
  isAllDay: boolean;
  location: string;
  participants: { name: string; email: string }[];
  timeZone: string;
}

export type FilterRule = Record<string, unknown> & { _id: string };

export interface Block {
  _id: string;
  blockType: 'email' | 'domain';
  value: string;
}

export interface Delegate {
  _id: string;
  mailboxId: string;
  delegateEmail: string;
  status: 'active' | 'revoked';
  permissions: { read: boolean; send: boolean; delete: boolean; manageLabels: boolean };
  createdAt: string;
}

export interface MaskedAlias {
  _id: string;
  localPart: string;
  domainPart: string;
  label: string;
  active: boolean;
  receivedCount: number;
  applyLabelSlug: string;
  moveToFolder: string;
}

export interface RemoteAccount {
  id: string;
  name: string;
  email: string;
  host: string;
  port: number;
  protocol: 'pop3' | 'imap';
  security: 'ssl' | 'tls' | 'none';
  username: string;
  password: string;
  leaveOnServer: boolean;
  applyLabelSlug: string;
  skipInbox: boolean;
  enabled: boolean;
  lastPollAt?: string;
  lastPollStatus?: string;
  lastError?: string;
}

export interface Submission {
  id: string;
  mailboxId: string;
  /** Confidential sends go out at once; their record stays so the client can look them up. */
  kind: 'hold' | 'scheduled' | 'confidential';
  /** The message to file in Sent when the submission goes out. */
  message: StoredMessage;
  sendAt: number;
  status: 'pending' | 'sent' | 'cancelled';
}

export interface ConfidentialMessage {
  token: string;
  mailboxId: string;
  senderName: string;
  senderAddress: string;
  subject: string;
  html: string;
  text: string;
  expiresAt: number;
  viewCount: number;
  /** SHA-256 of the passcode; absent when none is required. */
  passcodeHash?: Buffer;
}
