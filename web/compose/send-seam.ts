// The root's side of the compose windows: it sends, saves and discards their messages through
// the mail service and tells the mail screens to reload afterwards.
import type { MailRecipient } from '@/data/addresses';
import type { SendResult, DraftResult } from '@/api/mail-types';
import type { ComposeWindowsStore } from './compose-windows';
import { addressList, composeHtmlToText, stripTags } from './compose-format';
import { failureMessage, type UndoSendPush } from './undo-send';

export interface ComposeAttachmentRef {
  blobId: string;
  name: string;
  type: string;
  size: number;
}

/** What a window hands over when Send is pressed. */
export interface ComposeSendEvent {
  from: string;
  to: MailRecipient[];
  cc: MailRecipient[];
  bcc: MailRecipient[];
  subject: string;
  body: string;
  requestReadReceipt?: true;
  identityId?: string;
  attachments?: ComposeAttachmentRef[];
  plainText?: true;
  draftId?: string;
}

export interface ComposeDraftEvent {
  to: MailRecipient[];
  cc: MailRecipient[];
  bcc: MailRecipient[];
  subject: string;
  body: string;
  oldDraftId?: string;
}

export interface ComposeContextUpdate {
  to: MailRecipient[];
  cc: MailRecipient[];
  bcc: MailRecipient[];
  subject: string;
  body: string;
}

/** The body of the send request. */
export interface OutgoingMessage {
  to?: string;
  cc?: string;
  bcc?: string;
  subject: string;
  html?: string;
  text: string;
  requestReadReceipt?: true;
  identityId?: string;
  attachments?: ComposeAttachmentRef[];
}

export interface SeamServices {
  sendEmail(mailboxId: string, message: OutgoingMessage): Promise<SendResult>;
  saveDraft(mailboxId: string, draft: Record<string, unknown>): Promise<DraftResult>;
  deleteMessage(mailboxId: string, id: string, folder: string): Promise<unknown>;
  pushUndo(entry: UndoSendPush): void;
  refresh(): void;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
}

const DRAFTS_FOLDER = 'Drafts';

export function outgoingMessage(event: ComposeSendEvent): OutgoingMessage {
  const message: OutgoingMessage = {
    to: addressList(event.to),
    cc: addressList(event.cc),
    bcc: addressList(event.bcc),
    subject: event.subject,
    html: event.plainText ? undefined : event.body,
    text: composeHtmlToText(event.body),
    requestReadReceipt: event.requestReadReceipt,
    identityId: event.identityId,
    attachments: event.attachments,
  };
  for (const key of Object.keys(message) as (keyof OutgoingMessage)[]) {
    if (message[key] === undefined) delete message[key];
  }
  return message;
}

export function createComposeSeam(windows: ComposeWindowsStore, services: SeamServices) {
  async function deleteDraft(mailboxId: string, draftId: string): Promise<void> {
    try {
      await services.deleteMessage(mailboxId, draftId, DRAFTS_FOLDER);
    } catch (failure) {
      services.toastError('Delete draft failed', failureMessage(failure));
    }
  }

  async function send(id: number, event: ComposeSendEvent): Promise<void> {
    const win = windows.find(id);
    const mailboxId = win?.context.mailboxId;
    if (!win || !mailboxId) return;
    let result: SendResult;
    try {
      result = await services.sendEmail(mailboxId, outgoingMessage(event));
    } catch (failure) {
      // Still open: Send works again and nothing written is lost.
      const current = windows.find(id);
      if (current) current.context.sendResetNonce = (current.context.sendResetNonce ?? 0) + 1;
      services.toastError('Send failed', failureMessage(failure) || 'Please try again');
      return;
    }
    const label = event.to.map((entry) => entry.email).join(', ');
    if (result.submissionId && result.undoSeconds) {
      services.pushUndo({ mailboxId, submissionId: result.submissionId, undoSeconds: result.undoSeconds, label });
    }
    services.toastSuccess('Email sent', label);
    windows.close(id);
    if (event.draftId) await deleteDraft(mailboxId, event.draftId);
    services.refresh();
  }

  async function saveDraft(id: number, draft: ComposeDraftEvent): Promise<void> {
    const win = windows.find(id);
    const mailboxId = win?.context.mailboxId;
    if (!win || !mailboxId) return;
    try {
      const result = await services.saveDraft(mailboxId, {
        to: addressList(draft.to),
        cc: addressList(draft.cc),
        bcc: addressList(draft.bcc),
        subject: draft.subject,
        html: draft.body,
        text: stripTags(draft.body),
        ...(draft.oldDraftId ? { oldDraftId: draft.oldDraftId } : {}),
      });
      if (result.draftId) {
        const current = windows.find(id);
        if (current) current.context.initialDraftId = result.draftId;
      }
      services.toastSuccess('Draft saved', draft.subject || 'Untitled');
      services.refresh();
    } catch (failure) {
      services.toastError('Save draft failed', failureMessage(failure));
    }
  }

  async function discard(id: number, { draftId }: { draftId?: string }): Promise<void> {
    const mailboxId = windows.find(id)?.context.mailboxId;
    windows.close(id);
    if (!draftId || !mailboxId) return;
    await deleteDraft(mailboxId, draftId);
    services.refresh();
  }

  function sentExternally(id: number): void {
    windows.close(id);
    services.refresh();
  }

  function contextUpdate(id: number, update: ComposeContextUpdate): void {
    const win = windows.find(id);
    if (!win) return;
    win.context.initialTo = update.to.map((entry) => ({ ...entry }));
    win.context.initialCc = update.cc.map((entry) => ({ ...entry }));
    win.context.initialBcc = update.bcc.map((entry) => ({ ...entry }));
    win.context.initialSubject = update.subject;
    win.context.initialBody = update.body;
  }

  return { send, saveDraft, discard, sentExternally, contextUpdate };
}

export type ComposeSeam = ReturnType<typeof createComposeSeam>;
