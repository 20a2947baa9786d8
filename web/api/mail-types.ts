// Reply shapes of the mail service as far as this client reads them. Records owned by other
// screens (labels, contacts, rules and the like) pass through as the service sent them.

export type ApiRecord = Record<string, unknown>;

export interface MessageResult {
  message: string;
}

export interface LoginResult {
  token: string;
  mailbox: { _id: string; displayName?: string; domainId?: string };
}

export interface DelegatedMailbox {
  fullAddress: string;
  displayName?: string;
  mailboxId: string;
  delegateId: string;
}

export interface MailboxQuota {
  usedBytes: number;
  limitBytes: number;
  usedPercent: number;
  planName?: string;
  /** 0 means sending is disabled; absent means no daily limit. */
  emailsPerDay?: number;
  emailsSentToday?: number;
}

export interface SendResult {
  message: string;
  submissionId?: string;
  undoSeconds?: number;
}

export interface DraftResult {
  message: string;
  draftId?: string;
}

export interface DownloadResult {
  blob: Blob;
  contentType: string;
}

export interface MboxImportResult {
  imported: number;
  total: number;
  failed: number;
  /** Messages left out because the mailbox already holds them; absent when the service counts none. */
  skipped?: number;
  /** The messages that could not be imported: `index` is the position in the file, from 0. */
  errors?: { index: number; error: string }[];
}

export interface MessagesQuery {
  folder?: string;
  page?: number;
  perPage?: number;
}

export interface GetMessageOptions {
  /** Read without marking the message read. */
  peek?: boolean;
}

export interface SearchRequest {
  q: string;
  folder?: string;
  limit?: number;
}

/** A draft as the composer hands it over; empty address lists are left out of the request. */
export interface DraftInput {
  to?: string | string[];
  cc?: string | string[];
  bcc?: string | string[];
  subject?: string;
  html?: string;
  text?: string;
  oldDraftId?: string;
  inReplyTo?: string;
  references?: string | string[];
  [field: string]: unknown;
}

export interface MboxImportOptions {
  /** Skip messages already in the folder; on unless set to false. */
  dedup?: boolean;
  /** Posts a file picked in the desktop shell; a page's own file never goes this way. */
  shell?: ShellUpload;
  /** Cancels the upload while bytes are still going out: it then fails with `TransferCancelled`. */
  signal?: AbortSignal;
}

/** (fraction 0..1, bytes done, total bytes or 0 when unknown) */
export type TransferProgress = (fraction: number, loaded: number, total: number) => void;

/** A file picked in the desktop shell's own chooser: the page holds a handle to it, never its bytes. */
export interface ShellPickedFile {
  handle: string;
  name: string;
  size: number;
}

/** What an upload made outside the page needs: where to, as whom, the pick and the form's other fields. */
export interface ShellUploadRequest {
  url: string;
  token: string | null;
  file: ShellPickedFile;
  fields: Array<[string, string]>;
  onProgress?: TransferProgress;
  signal?: AbortSignal;
}

/** An upload the desktop shell makes itself; it answers the service's status and reply text. */
export type ShellUpload = (request: ShellUploadRequest) => Promise<{ status: number; body: string }>;


/** Hands a downloaded file to where this platform keeps downloads. */
export type SaveDownload = (blob: Blob, fileName: string) => void | Promise<void>;
