// The root's side of the compose windows: it sends, saves and discards their messages through
// the mail service and tells the mail screens to reload afterwards.
import type { MailRecipient } from '@/data/addresses';
import type { SendResult, DraftResult } from '@/api/mail-types';
import type { ComposeWindowsStore } from './compose-windows';
import type { ComposeAttachmentRef, ComposeContext, KeptContent } from './keeper/kept-types';
import { addressList, composeHtmlToText, stripTags, toRecipients } from './compose-format';
import { composeText } from './texts';
import type { UndoSendPush } from './undo-send';
import { closeWhileSending, keepFailedSend, markSendOver, markSending, unlessPageLeaves } from './keeper/kept-sends';
import { failureText } from '@/ui/toast/failure-text';
import { holdLeftSeconds, lookUpSend, newMessageId, sendOnce, undoLeftSeconds, type FoundSubmission, type SendChecks, type SendOutcome } from './send-outcome';

export type { ComposeAttachmentRef };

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

export interface ComposeDraftEvent extends KeptContent {
  oldDraftId?: string;
  /** The window's count of its saves: the record names the last one stored, so the window knows what is safe. */
  revision?: number;
  /** The content saved, in the window's comparison form: once stored, the window counts it as saved. */
  state?: string;
}

export interface ComposeContextUpdate extends KeptContent {
  /** What the window counts as unchanged, reported once as it opens. */
  savedState?: string;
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
  /** Given when the message is written, so a send without an answer can be looked up. */
  messageId?: string;
}

export interface SeamServices {
  sendEmail(mailboxId: string, message: OutgoingMessage): Promise<SendResult>;
  /** The service's submissions of the message with this Message-ID. */
  findSubmissions(mailboxId: string, messageId: string): Promise<FoundSubmission[]>;
  /** Where a window's send that got no answer shows what became of it. */
  checks: SendChecks;
  saveDraft(mailboxId: string, draft: Record<string, unknown>): Promise<DraftResult>;
  deleteMessage(mailboxId: string, id: string, folder: string): Promise<unknown>;
  pushUndo(entry: UndoSendPush): void;
  refresh(): void;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
  toastWarning(title: string, message?: string): void;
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

/** What a window held when it sent: enough to open it again as it was. */
export function reopenedContext(context: ComposeContext, event: ComposeSendEvent): ComposeContext {
  const reopened: ComposeContext = {
    ...context,
    signatureMode: 'manual',
    initialTo: event.to.map((entry) => ({ ...entry })),
    initialCc: event.cc.map((entry) => ({ ...entry })),
    initialBcc: event.bcc.map((entry) => ({ ...entry })),
    initialSubject: event.subject,
    initialBody: event.body,
    identityId: event.identityId ?? '',
    initialAttachments: event.attachments ? event.attachments.map((entry) => ({ ...entry })) : [],
    requestReadReceipt: event.requestReadReceipt === true,
    plainText: event.plainText === true,
    unsaved: true,
  };
  delete reopened.initialDraftId;
  // Sent again it is a new message: the cancelled one keeps its Message-ID.
  delete reopened.messageId;
  delete reopened.sendPending;
  delete reopened.sendResetNonce;
  delete reopened.savedRevision;
  delete reopened.savedState;
  delete reopened.closedWhileSending;
  delete reopened.sendStarted;
  delete reopened.pendingUploads;
  return reopened;
}

/** What a kept window sends: its content as it last reported it. */
export function keptSendEvent(context: ComposeContext): ComposeSendEvent {
  const event: ComposeSendEvent = {
    from: context.from,
    to: toRecipients(context.initialTo),
    cc: toRecipients(context.initialCc),
    bcc: toRecipients(context.initialBcc),
    subject: context.initialSubject ?? '',
    body: context.initialBody ?? '',
  };
  if (context.requestReadReceipt) event.requestReadReceipt = true;
  if (context.identityId && context.identityId !== 'fallback') event.identityId = context.identityId;
  if (context.initialAttachments && context.initialAttachments.length > 0) event.attachments = context.initialAttachments.map((entry) => ({ ...entry }));
  if (context.plainText) event.plainText = true;
  if (context.initialDraftId) event.draftId = context.initialDraftId;
  return event;
}

/** The key under which a compose window's send check is kept. */
export function windowCheckKey(id: number): string {
  return `compose:${id}`;
}

/** The sender and the files a draft carries, as the draft request takes them. */
export function draftExtras(draft: Pick<ComposeDraftEvent, 'identityId' | 'attachments'>): Record<string, unknown> {
  const extras: Record<string, unknown> = {};
  if (draft.identityId && draft.identityId !== 'fallback') extras.identityId = draft.identityId;
  if (draft.attachments && draft.attachments.length > 0) extras.attachments = draft.attachments.map((entry) => ({ ...entry }));
  return extras;
}

/**
 * A save the service stored becomes the window's saved state, unless a later save was stored
 * first (answers may come back in any order).
 */
function markStored(context: ComposeContext, draft: ComposeDraftEvent): void {
  if (draft.revision !== undefined) {
    if (draft.revision < (context.savedRevision ?? 0)) return;
    context.savedRevision = draft.revision;
  }
  if (draft.state !== undefined) context.savedState = draft.state;
  delete context.unsaved;
}

export function createComposeSeam(windows: ComposeWindowsStore, services: SeamServices) {
  // Per window: the draft its saves stored, and the save still running. Saves of one window go
  // one after the other, each replacing the draft the one before stored; the way out of a window
  // (send, discard) waits for them, so no draft is left behind or stored twice.
  const drafts = new Map<number, { draftId: string; saving: Promise<void> }>();

  function draftsOf(id: number) {
    let entry = drafts.get(id);
    if (!entry) {
      entry = { draftId: windows.find(id)?.context.initialDraftId ?? '', saving: Promise.resolve() };
      drafts.set(id, entry);
    }
    return entry;
  }

  async function deleteDraft(mailboxId: string, draftId: string): Promise<void> {
    try {
      await services.deleteMessage(mailboxId, draftId, DRAFTS_FOLDER);
    } catch (failure) {
      services.toastError(composeText('compose.seam.deleteDraftFailed'), failureText(failure, ''));
    }
  }

  /** After the window is gone: waits for its saves, then deletes the draft they stored (or the one it opened). */
  async function dropDrafts(id: number, mailboxId: string, known?: string): Promise<boolean> {
    const entry = draftsOf(id);
    await entry.saving;
    drafts.delete(id);
    const draftId = entry.draftId || known;
    if (!draftId) return false;
    await deleteDraft(mailboxId, draftId);
    return true;
  }

  /**
   * Still open: Send works again and nothing written is lost. `settled` says the service is
   * known not to have the message, so the next Send need not look it up first.
   */
  function giveSendBack(id: number, settled = true): void {
    const current = windows.find(id);
    if (!current) return;
    markSendOver(current.context);
    // A window closed while it sent comes back when the user has to decide.
    delete current.context.closedWhileSending;
    current.context.sendResetNonce = (current.context.sendResetNonce ?? 0) + 1;
    if (settled) delete current.context.sendPending;
  }

  /** The window was closed while it sent and the service did not take it: it goes to Drafts. */
  async function keptInDrafts(id: number, event: ComposeSendEvent, failure: unknown): Promise<boolean> {
    if (!windows.find(id)?.context.closedWhileSending) return false;
    await keepFailedSend(windows, id, event, failureText(failure, composeText('compose.seam.tryAgain')), services);
    return true;
  }

  async function sent(id: number, mailboxId: string, event: ComposeSendEvent, submissionId: string | undefined, undoSeconds: number, note?: string): Promise<void> {
    const win = windows.find(id);
    const label = event.to.map((entry) => entry.email).join(', ');
    if (win && submissionId && undoSeconds) {
      services.pushUndo({ mailboxId, submissionId, undoSeconds, label, reopen: reopenedContext(win.context, event), messageId: win.context.messageId });
    }
    services.toastSuccess(composeText('compose.seam.sent'), note ? `${label}. ${note}` : label);
    windows.close(id);
    await dropDrafts(id, mailboxId, event.draftId);
    services.refresh();
  }

  /** What the window shows and does once the send's outcome is known, or known to be unknown. */
  async function settle(id: number, mailboxId: string, event: ComposeSendEvent, messageId: string, outcome: SendOutcome<SendResult>, sentAt = Date.now()): Promise<void> {
    const key = windowCheckKey(id);
    switch (outcome.kind) {
      case 'done': {
        services.checks.clear(key);
        const held = outcome.result.undoSeconds ?? 0;
        const left = undoLeftSeconds(held, sentAt);
        return sent(id, mailboxId, event, outcome.result.submissionId, left, held > 0 && left === 0 ? composeText('sendCheck.tooLateToUndo') : undefined);
      }
      case 'found': {
        // The service took it though its answer was lost: the undo acts on that submission
        // while its hold lasts; after that the toast says it is too late.
        services.checks.clear(key);
        const left = holdLeftSeconds(outcome.submission);
        const tooLate = outcome.submission.kind === 'hold' && left === 0 ? composeText('sendCheck.tooLateToUndo') : undefined;
        return sent(id, mailboxId, event, outcome.submission.id, left, tooLate);
      }
      case 'refused':
        services.checks.clear(key);
        if (await keptInDrafts(id, event, outcome.failure)) return;
        giveSendBack(id);
        services.toastError(composeText('compose.seam.sendFailed'), failureText(outcome.failure, composeText('compose.seam.tryAgain')));
        return;
      case 'not-sent': {
        services.checks.clear(key);
        if (await keptInDrafts(id, event, outcome.failure)) return;
        const reason = failureText(outcome.failure, composeText('compose.seam.tryAgain'));
        services.checks.set(key, { state: 'not-sent', reason });
        giveSendBack(id);
        return;
      }
      case 'unsettled':
        // Nobody can tell: the window stays as it is and the user decides.
        services.checks.set(key, { state: 'unsettled', recheck: () => void recheck(id, mailboxId, event, messageId, outcome.failure) });
        giveSendBack(id, false);
        services.toastError(composeText('sendCheck.unsettledTitle'), composeText('sendCheck.unsettled'));
    }
  }

  async function recheck(id: number, mailboxId: string, event: ComposeSendEvent, messageId: string, failure: unknown): Promise<void> {
    services.checks.set(windowCheckKey(id), { state: 'checking' });
    await settle(id, mailboxId, event, messageId, await lookUpSend(() => services.findSubmissions(mailboxId, messageId), failure));
  }

  async function send(id: number, event: ComposeSendEvent): Promise<void> {
    const win = windows.find(id);
    if (!win) return;
    const mailboxId = win.context.mailboxId;
    if (!mailboxId) return giveSendBack(id);
    const messageId = (win.context.messageId ??= newMessageId(win.context.from));
    const key = windowCheckKey(id);
    const find = () => services.findSubmissions(mailboxId, messageId);
    // A send whose outcome the window never learnt (the page was reloaded while it ran) is
    // looked up first. Once the user has been told it cannot be found out, Send is their call.
    if (win.context.sendPending && services.checks.of(key)?.state !== 'unsettled') {
      services.checks.set(key, { state: 'checking' });
      const earlier = await lookUpSend(find, null);
      if (earlier.kind !== 'not-sent') return settle(id, mailboxId, event, messageId, earlier);
    }
    services.checks.clear(key);
    win.context.sendPending = true;
    markSending(win.context);
    const sentAt = Date.now();
    const outcome = await sendOnce(
      unlessPageLeaves(() => services.sendEmail(mailboxId, { ...outgoingMessage(event), messageId })),
      find,
      () => services.checks.set(key, { state: 'checking' }),
    );
    await settle(id, mailboxId, event, messageId, outcome, sentAt);
  }

  /**
   * A send that was still running when the page went away: the service is asked whether it has
   * the message. Found, the window closes as sent; not there, the window stays open with what it
   * held and says nothing went out; when nobody can tell, the user is told to look in Sent.
   */
  async function resumeInterrupted(id: number): Promise<void> {
    const win = windows.find(id);
    if (!win) return;
    const { mailboxId, messageId } = win.context;
    const event = keptSendEvent(win.context);
    const subject = event.subject || composeText('compose.seam.untitled');
    const key = windowCheckKey(id);
    let outcome: SendOutcome<SendResult> = { kind: 'unsettled', failure: null };
    if (mailboxId && messageId) {
      services.checks.set(key, { state: 'checking' });
      outcome = await lookUpSend(() => services.findSubmissions(mailboxId, messageId), null);
    }
    if (outcome.kind === 'found' && win.context.ownSend && outcome.submission.kind !== 'hold') {
      // A scheduled or confidential send of the window's own: the service has it.
      services.checks.clear(key);
      const [title, text] = outcome.submission.kind === 'confidential'
        ? [composeText('compose.windowSends.confidentialSent'), composeText('compose.windowSends.confidentialSentBody')]
        : [composeText('compose.windowSends.scheduled'), composeText('compose.windowSends.scheduledBody')];
      services.toastSuccess(title, text);
      return sentExternally(id);
    }
    if (outcome.kind === 'found' && mailboxId && messageId) return settle(id, mailboxId, event, messageId, outcome);
    if (outcome.kind === 'not-sent') {
      services.checks.set(key, { state: 'not-sent', reason: composeText('compose.keeper.interruptedReason') });
      giveSendBack(id);
      services.toastError(composeText('compose.keeper.interruptedNotSentTitle'), composeText('compose.keeper.interruptedNotSentBody', { subject }));
      return;
    }
    const failure = outcome.kind === 'unsettled' ? outcome.failure : null;
    if (mailboxId && messageId) {
      services.checks.set(key, { state: 'unsettled', recheck: () => void recheck(id, mailboxId, event, messageId, failure) });
    } else services.checks.clear(key);
    giveSendBack(id, false);
    services.toastWarning(composeText('compose.keeper.interruptedTitle'), composeText('compose.keeper.interruptedBody', { subject }));
  }

  function saveDraft(id: number, draft: ComposeDraftEvent): Promise<void> {
    const win = windows.find(id);
    const mailboxId = win?.context.mailboxId;
    if (!win || !mailboxId) return Promise.resolve();
    const entry = draftsOf(id);
    const run = entry.saving.then(async () => {
      try {
        const oldDraftId = entry.draftId || draft.oldDraftId;
        const result = await services.saveDraft(mailboxId, {
          to: addressList(draft.to),
          cc: addressList(draft.cc),
          bcc: addressList(draft.bcc),
          subject: draft.subject,
          html: draft.body,
          text: stripTags(draft.body),
          ...draftExtras(draft),
          ...(oldDraftId ? { oldDraftId } : {}),
        });
        if (result.draftId) entry.draftId = result.draftId;
        const current = windows.find(id);
        if (current) {
          if (result.draftId) current.context.initialDraftId = result.draftId;
          markStored(current.context, draft);
        }
        services.toastSuccess(composeText('compose.seam.draftSaved'), draft.subject || composeText('compose.seam.untitled'));
        services.refresh();
      } catch (failure) {
        // The window keeps its changes marked as unsaved: Discard still asks.
        services.toastError(composeText('compose.seam.saveDraftFailed'), failureText(failure, ''));
      }
    });
    entry.saving = run;
    return run;
  }

  async function discard(id: number, { draftId }: { draftId?: string }): Promise<void> {
    const mailboxId = windows.find(id)?.context.mailboxId;
    windows.close(id);
    if (!mailboxId) return;
    if (await dropDrafts(id, mailboxId, draftId)) services.refresh();
  }

  /** A scheduled or confidential send went out from the window itself: its draft goes too. */
  async function sentExternally(id: number): Promise<void> {
    const context = windows.find(id)?.context;
    windows.close(id);
    if (context?.mailboxId) await dropDrafts(id, context.mailboxId, context.initialDraftId);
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
    if (update.identityId !== undefined) win.context.identityId = update.identityId;
    if (update.attachments) win.context.initialAttachments = update.attachments.map((entry) => ({ ...entry }));
    if (update.uploads) {
      if (update.uploads.length > 0) win.context.pendingUploads = update.uploads.map((entry) => ({ ...entry }));
      else delete win.context.pendingUploads;
    }
    if (update.savedState !== undefined) win.context.savedState = update.savedState;
  }

  /** A scheduled or confidential send of the window's own: the record says it runs until it is answered. */
  function ownSend(id: number, running: boolean): void {
    const win = windows.find(id);
    if (!win) return;
    if (!running) return markSendOver(win.context);
    markSending(win.context);
    win.context.ownSend = true;
  }

  /** The window's X: a window whose send runs stays kept, unseen, until the answer. */
  function close(id: number): void {
    const win = windows.find(id);
    if (win && closeWhileSending(win.context)) return;
    windows.close(id);
  }

  return { send, resumeInterrupted, saveDraft, discard, sentExternally, contextUpdate, ownSend, close };
}

export type ComposeSeam = ReturnType<typeof createComposeSeam>;
