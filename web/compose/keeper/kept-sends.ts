// A send keeps its window in the keeper until the service has taken the message: closing the
// window while it sends only hides it, a failed send then files the message in Drafts (or shows
// the window again when even that fails), and a page that closed mid-send brings the window back.
import type { DraftResult } from '@/api/mail-types';
import { addressList, composeHtmlToText } from '../compose-format';
import { composeText } from '../texts';
import type { ComposeContext, ComposeWindow, KeptContent } from './kept-types';

/** The part of a send event a kept copy needs. */
export interface SentContent extends KeptContent {
  draftId?: string;
}

export interface KeptSendServices {
  saveDraft(mailboxId: string, draft: Record<string, unknown>): Promise<DraftResult>;
  toastError(title: string, message?: string): void;
  refresh(): void;
}

interface KeptWindows {
  find(id: number): ComposeWindow | undefined;
  close(id: number): void;
}

// A page on its way out (a reload, the app quitting) cuts its running requests off, sometimes
// before it says it is leaving. What a cut-off send did is for the next page to find out: this
// one must not settle it, nor write a guess into the keeper. A failure that comes while the page
// says it is leaving waits a moment: a page that is really gone never acts on it, one that stayed
// (a download link also says it is leaving) settles it as usual.
const LEAVING_GRACE_MS = 3_000;
let leavingAt = Number.NEGATIVE_INFINITY;
if (typeof window !== 'undefined') {
  for (const name of ['beforeunload', 'pagehide']) window.addEventListener(name, () => (leavingAt = Date.now()));
}

/** The request, except that a failure while the page goes away is held back: the next page looks the send up. */
export function unlessPageLeaves<T>(request: () => Promise<T>): () => Promise<T> {
  return () =>
    request().catch(async (failure: unknown) => {
      if (Date.now() - leavingAt < LEAVING_GRACE_MS) await new Promise((done) => setTimeout(done, LEAVING_GRACE_MS));
      throw failure;
    });
}

export function markSending(context: ComposeContext): void {
  context.sendStarted = Date.now();
}

/** The service did not take the message: the window is the keeper's again, and can send again. */
export function markSendOver(context: ComposeContext): void {
  delete context.sendStarted;
  delete context.ownSend;
}

/** The X of a window that is sending: hide it, keep it. False when it is not sending. */
export function closeWhileSending(context: ComposeContext): boolean {
  if (!context.sendStarted || context.ownSend) return false;
  context.closedWhileSending = true;
  return true;
}

function draftOf(content: SentContent): Record<string, unknown> {
  const draft: Record<string, unknown> = {
    to: addressList(content.to),
    cc: addressList(content.cc),
    bcc: addressList(content.bcc),
    subject: content.subject,
    html: content.body,
    text: composeHtmlToText(content.body),
  };
  if (content.identityId && content.identityId !== 'fallback') draft.identityId = content.identityId;
  if (content.attachments && content.attachments.length > 0) draft.attachments = content.attachments.map((file) => ({ ...file }));
  if (content.draftId) draft.oldDraftId = content.draftId;
  return draft;
}

/**
 * The send of a window closed meanwhile failed: the message goes to Drafts with its files and
 * sender, and the toast says so. When Drafts cannot take it either, the window shows again.
 */
export async function keepFailedSend(windows: KeptWindows, id: number, content: SentContent, reason: string, services: KeptSendServices): Promise<void> {
  const win = windows.find(id);
  if (!win) return;
  const subject = content.subject || composeText('compose.seam.untitled');
  try {
    await services.saveDraft(win.context.mailboxId, draftOf(content));
  } catch {
    delete win.context.closedWhileSending;
    markSendOver(win.context);
    win.context.sendResetNonce = (win.context.sendResetNonce ?? 0) + 1;
    services.toastError(composeText('compose.keeper.sendFailedTitle'), composeText('compose.keeper.sendFailedReopened', { subject, reason }));
    return;
  }
  windows.close(id);
  services.toastError(composeText('compose.keeper.sendFailedTitle'), composeText('compose.keeper.sendFailedInDrafts', { subject, reason }));
  services.refresh();
}

/**
 * Windows whose send was still running when the page went away: shown again, and returned so
 * the service can be asked whether it has the message before anything is sent again.
 */
export function takeInterruptedSends(windows: readonly ComposeWindow[]): ComposeWindow[] {
  const interrupted = windows.filter((win) => win.context.sendStarted);
  for (const win of interrupted) {
    // Whether it was the window's own send stays until the look-up has settled it.
    delete win.context.sendStarted;
    delete win.context.closedWhileSending;
  }
  return interrupted;
}
