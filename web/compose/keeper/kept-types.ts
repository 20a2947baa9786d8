// What the keeper holds for a compose window: everything the user typed, picked or attached,
// from the first keystroke until the message is sent or the user throws it away. Every module
// of the composer that reads or writes a window's content takes its shapes from here.
import type { MailRecipient } from '@/data/addresses';

/** A recipient as a window holds it, or as a text still to be parsed (a reopened draft). */
export type ComposeRecipient = MailRecipient | string;

/** A file uploaded to the service, ready to go out with the message. */
export interface ComposeAttachmentRef {
  blobId: string;
  name: string;
  type: string;
  size: number;
}

/**
 * A file still uploading: its name, and its bytes (base64) when it is small enough for the
 * keeper, so a page that went away meanwhile can upload it again or say it must be picked again.
 */
export interface KeptUpload {
  name: string;
  size: number;
  type: string;
  data?: string;
}

/** A window's content as it reports it: what is typed, picked and attached. */
export interface KeptContent {
  to: MailRecipient[];
  cc: MailRecipient[];
  bcc: MailRecipient[];
  subject: string;
  body: string;
  /** The sender picked (empty or "fallback" for the account address). */
  identityId?: string;
  attachments?: ComposeAttachmentRef[];
  /** Files picked but not uploaded yet. */
  uploads?: KeptUpload[];
}

/** What a window was opened with, and its edit state as last reported. */
export interface ComposeContext {
  mailboxId: string;
  from: string;
  signatureName?: string;
  signatureDomain?: string;
  signature?: string;
  signatureMode?: 'auto' | 'manual' | string;
  initialTo?: ComposeRecipient[];
  initialCc?: ComposeRecipient[];
  initialBcc?: ComposeRecipient[];
  initialSubject?: string;
  initialBody?: string;
  identityId?: string;
  initialDraftId?: string;
  sendResetNonce?: number;
  /** Files already uploaded: they come back with the window. */
  initialAttachments?: ComposeAttachmentRef[];
  /** Files still uploading when last reported: a window that comes back uploads them again. */
  pendingUploads?: KeptUpload[];
  requestReadReceipt?: boolean;
  plainText?: boolean;
  /** The content is stored nowhere yet (a window opened again after Undo): it counts as changed. */
  unsaved?: boolean;
  /** The last save of the window's own count that the service stored. */
  savedRevision?: number;
  /**
   * The content as the service last stored it (or as the window opened, before any change), in
   * the window's own comparison form. A window that comes back after a reload compares against
   * it, so edits that never reached Drafts still count as unsaved.
   */
  savedState?: string;
  /** The Message-ID the message goes out with, given as it is written. */
  messageId?: string;
  /** A send left without a known outcome: the next Send looks the message up first. */
  sendPending?: boolean;
  /** When the running send started; the record stays until the service has taken the message. */
  sendStarted?: number;
  /** The running send is the window's own (scheduled or confidential): X closes it as usual. */
  ownSend?: boolean;
  /** The window was closed while its send was running: it stays kept, unseen, until the answer. */
  closedWhileSending?: boolean;
}

export interface ComposeWindow {
  id: number;
  context: ComposeContext;
  minimized: boolean;
  maximized: boolean;
  /** Set aside for this account while another one is in use (or it is signed out): kept, not shown. */
  heldFor?: string;
}

/** A window the user sees: not set aside for another account, not closed while its send runs. */
export function isShownWindow(win: ComposeWindow): boolean {
  return !win.heldFor && !win.context.closedWhileSending;
}
