// Sends the service holds back for a few seconds: one entry per held message, shown by the
// undo toast until its hold time has passed.
import { markRaw, reactive } from 'vue';
import type { ComposeContext } from './keeper/kept-types';
import { failureText } from '@/ui/toast/failure-text';
import { ApiError, failedOutcome } from '@/api/errors';
import type { FoundSubmission } from './send-outcome';
import { composeText } from './texts';
import { answeredNothing } from '@/ui/toast/no-answer';

export type UndoSendState = 'pending' | 'canceling' | 'canceled' | 'expired';

export interface UndoSendEntry {
  id: string;
  mailboxId: string;
  submissionId: string;
  createdAt: number;
  durationMs: number;
  expiresAt: number;
  label: string;
  state: UndoSendState;
  /** The window as it was when it sent: Undo opens it again. */
  reopen?: ComposeContext;
  /** The message's Message-ID: what became of a cancel without an answer is looked up by it. */
  messageId?: string;
}

export interface UndoSendPush {
  mailboxId: string;
  submissionId: string;
  undoSeconds: number;
  label: string;
  reopen?: ComposeContext;
  messageId?: string;
}

export const UNDO_TICK_MS = 200;
/** How long a finished entry stays on screen after its hold time. */
export const UNDO_LINGER_MS = 3000;

const entries = reactive<UndoSendEntry[]>([]);
let timer: ReturnType<typeof setInterval> | undefined;

function tick(): void {
  const now = Date.now();
  if (entries.length === 0) {
    stopTimer();
    return;
  }
  for (const entry of entries) {
    if (entry.state === 'pending' && entry.expiresAt <= now) entry.state = 'expired';
  }
  for (let index = entries.length - 1; index >= 0; index -= 1) {
    const entry = entries[index];
    if (entry.state === 'pending' || entry.state === 'canceling') continue;
    if (now - entry.expiresAt >= UNDO_LINGER_MS) entries.splice(index, 1);
  }
}

// The timer runs only while there is something to count down, so an idle page wakes for nothing.
function startTimer(): void {
  timer ??= setInterval(tick, UNDO_TICK_MS);
}

function stopTimer(): void {
  if (timer !== undefined) clearInterval(timer);
  timer = undefined;
}

function find(submissionId: string): UndoSendEntry | undefined {
  return entries.find((entry) => entry.submissionId === submissionId);
}

function push({ mailboxId, submissionId, undoSeconds, label, reopen, messageId }: UndoSendPush): UndoSendEntry {
  const createdAt = Date.now();
  const durationMs = Math.max(1, undoSeconds) * 1000;
  entries.push({
    id: submissionId || `local-${createdAt}`,
    mailboxId,
    submissionId,
    createdAt,
    durationMs,
    expiresAt: createdAt + durationMs,
    label,
    state: 'pending',
    ...(reopen ? { reopen: markRaw(reopen) } : {}),
    ...(messageId ? { messageId } : {}),
  });
  startTimer();
  return entries[entries.length - 1];
}

function markCanceling(submissionId: string): void {
  const entry = find(submissionId);
  if (entry?.state === 'pending') entry.state = 'canceling';
}

function markCanceled(submissionId: string): void {
  const entry = find(submissionId);
  if (!entry) return;
  entry.state = 'canceled';
  entry.expiresAt = Date.now();
}

/**
 * A cancellation the service refused: the entry goes back to waiting while hold time is left,
 * else it counts as sent, so it never hangs on "Canceling..." with nothing to press.
 */
function markCancelFailed(submissionId: string, final = false): void {
  const entry = find(submissionId);
  if (entry?.state !== 'canceling') return;
  entry.state = !final && entry.expiresAt > Date.now() ? 'pending' : 'expired';
}

function dismiss(submissionId: string): void {
  const index = entries.findIndex((entry) => entry.submissionId === submissionId);
  if (index !== -1) entries.splice(index, 1);
}

export function useUndoSend() {
  return { entries, push, markCanceling, markCanceled, markCancelFailed, dismiss };
}

export type UndoSendStore = ReturnType<typeof useUndoSend>;

/** The toast's text for an entry. */
export function undoEntryText(entry: Pick<UndoSendEntry, 'state' | 'label'>): string {
  switch (entry.state) {
    case 'pending':
      return entry.label ? composeText('compose.undo.sentTo', { label: entry.label }) : composeText('compose.undo.sent');
    case 'canceling':
      return composeText('compose.undo.canceling');
    case 'canceled':
      return composeText('compose.undo.canceled');
    default:
      return composeText('compose.undo.sent');
  }
}

/** Width of the countdown bar in per cent, 0 to 100. */
export function undoProgress(entry: Pick<UndoSendEntry, 'expiresAt' | 'durationMs'>, now: number): number {
  const left = ((entry.expiresAt - now) / entry.durationMs) * 100;
  return Math.min(100, Math.max(0, left));
}

/** For tests: stops the shared timer and empties the list. */
export function resetUndoSendForTests(): void {
  stopTimer();
  entries.splice(0, entries.length);
}

export interface UndoServices {
  cancelSubmission(mailboxId: string, submissionId: string): Promise<{ draftId?: string }>;
  /** Opens the compose window again with what it held. */
  reopen(context: ComposeContext): void;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
  toastWarning(title: string, message?: string): void;
  /** Bumps the mailbox refresh signal: a service may have filed the cancelled message among the drafts. */
  refresh(): void;
  /** The service's submissions of the message with this Message-ID. */
  findSubmissions?(mailboxId: string, messageId: string): Promise<FoundSubmission[]>;
}

/**
 * After a cancel without an answer, or one refused as a conflict (which also follows a cancel
 * whose answer was lost): what the service says became of the submission, if it can be found out.
 */
async function submissionAfterCancel(entry: UndoSendEntry, failure: unknown, services: UndoServices): Promise<FoundSubmission | undefined> {
  const asked = failedOutcome(failure) === 'unknown' || (failure instanceof ApiError && failure.statusCode === 409);
  if (!asked || !entry.messageId || !services.findSubmissions) return undefined;
  try {
    return (await services.findSubmissions(entry.mailboxId, entry.messageId)).find((found) => found.id === entry.submissionId);
  } catch {
    return undefined;
  }
}

/**
 * The Undo button: asks the service to cancel a held message, then opens its window again with
 * everything it held. A service that kept the message as a draft names it: the window edits that one.
 */
export async function undoHeldSend(store: UndoSendStore, entry: UndoSendEntry, services: UndoServices): Promise<void> {
  if (entry.state !== 'pending') return;
  store.markCanceling(entry.submissionId);
  let kept: string | undefined;
  try {
    kept = (await services.cancelSubmission(entry.mailboxId, entry.submissionId))?.draftId;
  } catch (failure) {
    const found = await submissionAfterCancel(entry, failure, services);
    if (found?.status === 'cancelled') {
      // The cancel went through though its answer did not: the service kept the message as a draft.
      kept = found.emailId;
    } else {
      // A message gone out, or a conflict nobody could explain, offers no Undo again.
      const gone = found?.status === 'sent' || (!found && failure instanceof ApiError && failure.statusCode === 409);
      store.markCancelFailed(entry.submissionId, gone);
      if (!found && answeredNothing(failure)) {
        // Neither the cancel nor the look-up told what became of the message.
        services.toastWarning(composeText('request.noAnswer'), composeText('request.noAnswerHint'));
        return;
      }
      const title = found?.status === 'sent' ? composeText('sendCheck.undoTooLate') : composeText('compose.undo.failed');
      services.toastError(title, failureText(failure, composeText('compose.seam.tryAgain')));
      return;
    }
  }
  store.markCanceled(entry.submissionId);
  if (entry.reopen) {
    const context: ComposeContext = { ...entry.reopen };
    if (kept) {
      context.initialDraftId = kept;
      delete context.unsaved;
    }
    services.reopen(context);
  }
  services.toastSuccess(composeText('compose.undo.canceledToast'), entry.reopen ? composeText('compose.undo.reopened') : undefined);
  services.refresh();
}

