// A send whose answer never came (a time-out, a connection dropped after the request left) may
// or may not have gone out. Every outgoing message carries a Message-ID of its own from the
// moment it is written; before anything offers to send it again, the client looks that
// Message-ID up among the service's submissions. The same message is never submitted twice.
import { reactive } from 'vue';
import { failedOutcome } from '@/api/errors';

/** A submission as the service lists it when asked by Message-ID. */
export interface FoundSubmission {
  id: string;
  kind?: string;
  status?: string;
  sendAt?: string;
  /** The message's file name; after a cancel, the draft the service kept. */
  emailId?: string;
}

export type SendOutcome<T> =
  /** The service answered and took it. */
  | { kind: 'done'; result: T }
  /** The service answered no, with its reason. */
  | { kind: 'refused'; failure: unknown }
  /** No answer came, but the service has the message. */
  | { kind: 'found'; submission: FoundSubmission }
  /** No answer came, and the service does not have the message: sending again is safe. */
  | { kind: 'not-sent'; failure: unknown }
  /** No answer came, and the look-up could not tell either. */
  | { kind: 'unsettled'; failure: unknown };

export type LookUpResult = Extract<SendOutcome<never>, { kind: 'found' | 'not-sent' | 'unsettled' }>;

/** A Message-ID of the sender's domain that no other message has. */
export function newMessageId(from: string): string {
  const domain = /@([^\s@<>]+)/.exec(from)?.[1] ?? 'velmora.invalid';
  const unique = typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now().toString(36)}.${Math.random().toString(36).slice(2)}`;
  return `<${unique}@${domain}>`;
}

/** Asks the service what became of the message; a cancelled submission counts as not sent. */
export async function lookUpSend(find: () => Promise<FoundSubmission[]>, failure: unknown): Promise<LookUpResult> {
  try {
    const submission = (await find()).find((entry) => entry.status !== 'cancelled');
    return submission ? { kind: 'found', submission } : { kind: 'not-sent', failure };
  } catch {
    return { kind: 'unsettled', failure };
  }
}

/**
 * Sends once and says what happened. When the answer does not come, `checking` is called and
 * the message is looked up before the outcome is known.
 */
export async function sendOnce<T>(
  send: () => Promise<T>,
  find: () => Promise<FoundSubmission[]>,
  checking: () => void = () => undefined,
): Promise<SendOutcome<T>> {
  try {
    return { kind: 'done', result: await send() };
  } catch (failure) {
    if (failedOutcome(failure) === 'refused') return { kind: 'refused', failure };
    checking();
    return lookUpSend(find, failure);
  }
}

/**
 * Seconds of the undo hold still left for a submission found waiting; 0 once it has gone out or
 * its time has passed, so the screen says it is too late to undo rather than offering it.
 */
export function holdLeftSeconds(submission: FoundSubmission, now = Date.now()): number {
  if (submission.kind !== 'hold' || submission.status !== 'pending' || !submission.sendAt) return 0;
  const left = Math.floor((Date.parse(submission.sendAt) - now) / 1000);
  return Number.isFinite(left) && left > 0 ? left : 0;
}

/**
 * Seconds of the undo hold an answer gave that are still left: the hold began when the service
 * took the message, somewhere between the request leaving and the answer coming, so the whole
 * wait is counted as spent. A late answer thus never offers an Undo the service will refuse.
 */
export function undoLeftSeconds(undoSeconds: number | undefined, sentAt: number, now = Date.now()): number {
  if (!undoSeconds || undoSeconds <= 0) return 0;
  // Tenths, so the few milliseconds of a quick answer do not cost a whole second; under one
  // second left there is no time to press Undo.
  const left = Math.round((undoSeconds - (now - sentAt) / 1000) * 10) / 10;
  return left >= 1 ? left : 0;
}

/**
 * What a window shows after a send got no answer: the look-up running, the service not having
 * the message (Retry is safe), or the look-up not able to tell.
 */
export type SendCheckState = 'checking' | 'not-sent' | 'unsettled';

export interface SendCheck {
  state: SendCheckState;
  /** Why the send failed (not-sent). */
  reason?: string;
  /** Looks again (unsettled). */
  recheck?: () => void;
  /** Sends again (not-sent), where the window's Send would not do the same thing. */
  retry?: () => void;
}

/** The key under which an inline reply's send check is kept. */
export function replyCheckKey(replyId: string): string {
  return `reply:${replyId}`;
}

// Keyed by the window or reply that sent, so each shows its own.
const checks = reactive(new Map<string, SendCheck>());

export function useSendChecks() {
  return {
    of: (key: string): SendCheck | undefined => checks.get(key),
    set: (key: string, check: SendCheck) => void checks.set(key, check),
    clear: (key: string) => void checks.delete(key),
  };
}

export type SendChecks = ReturnType<typeof useSendChecks>;
