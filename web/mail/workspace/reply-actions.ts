// The mail page's side of inline replies: who a reply goes to, the reply-all check before a
// reply to many people goes out, and sending or keeping the reply through the mail service.
import { ref } from 'vue';
import type { DraftInput } from '@/api';
import { i18n } from '@/i18n';
import { formatAddress, parseAddress, type MailRecipient } from '@/data/addresses';
import type { MailMessage } from '@/data/offline';
import { isReplyOpen, releaseReply, type ReplyDraftEvent, type ReplyMode, type ReplySendEvent } from '@/compose/reply';
import { composeHtmlToText } from '@/compose/compose-format';
import { dropReply, keptRepliesOf, keptReply, noteReplyDraft, noteReplySending, noteReplySendOver } from '@/compose/keeper/kept-replies';
import { unlessPageLeaves } from '@/compose/keeper/kept-sends';
import { failureText } from '@/ui/toast/failure-text';
import { lookUpSend, newMessageId, replyCheckKey, sendOnce, useSendChecks, type FoundSubmission, type SendOutcome } from '@/compose/send-outcome';

const t = (key: string, params?: Record<string, unknown>) => (params ? i18n.global.t(key, params) : i18n.global.t(key));

/** A reply-all to more recipients than this asks first (when the mailbox setting is on). */
export const replyAllGuardThreshold = 5;

export interface ReplyView {
  replyToMessage(message: MailMessage): void;
  forwardMessage(message: MailMessage): void;
  cancelReply(): void;
}

export interface ReplyServices {
  mailboxId(): string;
  accountEmail(): string;
  /** The mailbox setting `replyAllGuard`; off unless set. */
  replyAllGuard(): boolean;
  sendEmail(mailboxId: string, message: object): Promise<unknown>;
  /** The service's submissions of the message with this Message-ID. */
  findSubmissions(mailboxId: string, messageId: string): Promise<FoundSubmission[]>;
  saveDraft(mailboxId: string, draft: DraftInput): Promise<{ draftId?: string }>;
  deleteMessage(mailboxId: string, id: string, folder: string): Promise<unknown>;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
  toastWarning(title: string, message?: string): void;
}

type ReplyMessage = MailMessage & { ccAddresses?: string[] };


const sameAddress = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** The sender as a recipient, named by the message when the address carries no name. */
function senderOf(message: ReplyMessage): MailRecipient | null {
  const parsed = parseAddress(message.fromAddress ?? '');
  if (!parsed) return null;
  return parsed.name || !message.fromName ? parsed : { email: parsed.email, name: message.fromName };
}

function sentByMailbox(message: ReplyMessage, accountEmail: string): boolean {
  const sender = parseAddress(message.fromAddress ?? '')?.email ?? message.fromAddress ?? '';
  return Boolean(accountEmail) && sameAddress(sender, accountEmail);
}

/**
 * Who a reply starts out addressed to: nobody for a forward; the sender for a reply (the first
 * To address when the mailbox sent the message itself); for a reply to all the sender, every To
 * and every Cc address, without the mailbox itself and without repeats.
 */
export function replyRecipients(message: ReplyMessage, mode: ReplyMode, accountEmail: string): MailRecipient[] {
  if (mode === 'forward') return [];
  const own = sentByMailbox(message, accountEmail);
  if (mode === 'reply') {
    const target = own ? parseAddress(message.toAddresses?.[0] ?? '') : senderOf(message);
    return target ? [target] : [];
  }
  const candidates = [own ? null : senderOf(message), ...[...(message.toAddresses ?? []), ...(message.ccAddresses ?? [])].map(parseAddress)];
  const list: MailRecipient[] = [];
  for (const candidate of candidates) {
    if (!candidate) continue;
    if (accountEmail && sameAddress(candidate.email, accountEmail)) continue;
    if (list.some((entry) => sameAddress(entry.email, candidate.email))) continue;
    list.push(candidate);
  }
  return list;
}

/** Recipients in the address form; entries whose address does not parse are left out. */
export function formatRecipientList(recipients: readonly MailRecipient[]): string {
  const written: string[] = [];
  for (const entry of recipients) {
    const parsed = parseAddress(entry.email ?? '');
    if (!parsed) continue;
    written.push(formatAddress({ email: parsed.email, name: entry.name || parsed.name }));
  }
  return written.join(', ');
}

/** The text part of a reply: a line per paragraph and line break, entities decoded. */
export function replyText(html: string): string {
  return composeHtmlToText(html);
}

export function useReplyActions(view: () => ReplyView | null | undefined, services: ReplyServices) {
  const replyMode = ref<ReplyMode>('reply');
  const sendResetNonce = ref(0);
  const pendingReply = ref<ReplySendEvent | null>(null);
  const replyAllGuardOpen = ref(false);
  // Per reply: the draft it was last saved as (the next save replaces it instead of adding one),
  // and the save still running, so saves go one after the other and a send waits for them.
  const replyDrafts = new Map<string, { draftId: string; saving: Promise<void> }>();
  // Per reply: the Message-ID it goes out with, the same for every press of Send, so a send
  // whose answer never came can be looked up instead of sent twice.
  const replyMessageIds = new Map<string, string>();
  const checks = useSendChecks();

  function draftsOf(replyId: string, keptKey?: string) {
    let entry = replyDrafts.get(replyId);
    if (!entry) {
      // A reply back from the keeper replaces the draft it was saved as before.
      const kept = keptKey ? keptReply(services.mailboxId(), keptKey) : undefined;
      entry = { draftId: kept?.draftId ?? '', saving: Promise.resolve() };
      replyDrafts.set(replyId, entry);
    }
    return entry;
  }

  function start(mode: ReplyMode, message: MailMessage): void {
    replyMode.value = mode;
    if (mode === 'forward') view()?.forwardMessage(message);
    else view()?.replyToMessage(message);
  }

  const startReply = (message: MailMessage) => start('reply', message);
  const startReplyAll = (message: MailMessage) => start('replyall', message);
  const startForward = (message: MailMessage) => start('forward', message);

  function switchMode(mode: ReplyMode): void {
    replyMode.value = mode;
  }

  /** Gives the reply its Send back; the shared nonce covers a reply opened before the registry knew it. */
  function resetSend(replyId?: string): void {
    if (replyId) releaseReply(replyId);
    sendResetNonce.value += 1;
  }

  function draftInput(event: ReplyDraftEvent | ReplySendEvent, oldDraftId: string): DraftInput {
    const draft: DraftInput = {
      subject: event.subject || '(Draft)',
      html: event.body,
      text: replyText(event.body),
    };
    const to = formatRecipientList(event.to);
    if (to) draft.to = to;
    if (event.inReplyTo) draft.inReplyTo = event.inReplyTo;
    if (event.references) draft.references = event.references;
    // A draft carries the files the reply carries.
    if (event.attachments && event.attachments.length > 0) draft.attachments = event.attachments.map((file) => ({ ...file }));
    if (oldDraftId) draft.oldDraftId = oldDraftId;
    return draft;
  }

  /**
   * Saves after the reply's earlier saves, replacing the draft the last one stored; resolves to
   * null once stored, else to the failure.
   */
  function queueDraftSave(mailboxId: string, event: ReplyDraftEvent | ReplySendEvent): Promise<unknown> {
    const entry = draftsOf(event.replyId, event.keptKey);
    const saved = entry.saving.then(async () => {
      const result = await services.saveDraft(mailboxId, draftInput(event, entry.draftId));
      if (result.draftId) entry.draftId = result.draftId;
      if (result.draftId && event.keptKey) noteReplyDraft(mailboxId, event.keptKey, result.draftId);
    });
    entry.saving = saved.catch(() => undefined);
    return saved.then(
      () => null,
      (failure: unknown) => {
        console.error('Save reply draft failed:', failure);
        return failure ?? new Error();
      },
    );
  }

  /** Once the reply went out, the draft it was kept as has no reason to stay. */
  async function dropSavedDraft(mailboxId: string, replyId: string): Promise<void> {
    const entry = replyDrafts.get(replyId);
    if (!entry) return;
    await entry.saving;
    replyDrafts.delete(replyId);
    if (!entry.draftId) return;
    try {
      await services.deleteMessage(mailboxId, entry.draftId, 'Drafts');
    } catch (failure) {
      console.error('Delete reply draft failed:', failure);
    }
  }

  /** A failed reply no longer on screen is kept in Drafts, and the toast says where it went. */
  async function keepFailedReply(mailboxId: string, event: ReplySendEvent, reason: string): Promise<void> {
    const subject = event.subject;
    if ((await queueDraftSave(mailboxId, event)) === null) {
      // In Drafts now: the copy on the device has done its job.
      if (event.keptKey) dropReply(mailboxId, event.keptKey);
      services.toastError(t('compose.reply.keptAsDraftTitle'), t('compose.reply.keptAsDraftBody', { subject, reason }));
    } else {
      services.toastError(t('compose.reply.failed'), t('compose.reply.lostBody', { subject, reason }));
    }
  }

  async function replySent(mailboxId: string, event: ReplySendEvent): Promise<void> {
    replyMessageIds.delete(event.replyId);
    services.toastSuccess(t('compose.reply.sent'));
    // Sent: the kept copy goes before the reply closes, so closing does not report it kept; the
    // draft it was saved as before (perhaps by an earlier screen) goes too.
    draftsOf(event.replyId, event.keptKey);
    if (event.keptKey) dropReply(mailboxId, event.keptKey);
    // Only the reply that was sent closes; another one the user opened meanwhile stays.
    if (isReplyOpen(event.replyId)) view()?.cancelReply();
    await dropSavedDraft(mailboxId, event.replyId);
  }

  /** What the reply (or, once it is gone, a toast) says once the outcome is known or known to be unknown. */
  async function settle(mailboxId: string, event: ReplySendEvent, messageId: string, outcome: SendOutcome<unknown>): Promise<void> {
    const key = replyCheckKey(event.replyId);
    const open = isReplyOpen(event.replyId);
    if (event.keptKey) noteReplySendOver(mailboxId, event.keptKey);
    if (outcome.kind === 'done' || outcome.kind === 'found') {
      checks.clear(key);
      return replySent(mailboxId, event);
    }
    const reason = failureText(outcome.failure);
    console.error('Reply failed:', outcome.failure);
    if (!open) {
      checks.clear(key);
      // Not on screen any more: kept in Drafts. Where it may have gone out, the toast says so
      // rather than presenting the copy as unsent.
      if (outcome.kind !== 'unsettled') return keepFailedReply(mailboxId, event, reason);
      await queueDraftSave(mailboxId, event);
      services.toastError(t('sendCheck.unsettledTitle'), t('sendCheck.replyUnsettledKept', { subject: event.subject }));
      return;
    }
    // The answer belongs to the reply that sent: still on screen it gets Send back.
    if (outcome.kind === 'refused') {
      checks.clear(key);
      services.toastError(t('compose.reply.failed'), reason);
    } else if (outcome.kind === 'not-sent') {
      checks.set(key, { state: 'not-sent', reason });
    } else {
      checks.set(key, {
        state: 'unsettled',
        recheck: () => void recheck(mailboxId, event, messageId, outcome.failure),
      });
      services.toastError(t('sendCheck.unsettledTitle'), t('sendCheck.unsettled'));
    }
    resetSend(event.replyId);
  }

  async function recheck(mailboxId: string, event: ReplySendEvent, messageId: string, failure: unknown): Promise<void> {
    checks.set(replyCheckKey(event.replyId), { state: 'checking' });
    await settle(mailboxId, event, messageId, await lookUpSend(() => services.findSubmissions(mailboxId, messageId), failure));
  }

  async function deliver(event: ReplySendEvent): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId) return resetSend(event.replyId);
    // A reply back from the keeper goes out with the Message-ID it had before the page went away.
    let messageId = replyMessageIds.get(event.replyId) ?? (event.keptKey ? keptReply(mailboxId, event.keptKey)?.messageId : undefined);
    if (!messageId) messageId = newMessageId(services.accountEmail());
    replyMessageIds.set(event.replyId, messageId);
    const message: Record<string, unknown> = {
      to: formatRecipientList(event.to),
      subject: event.subject,
      html: event.body,
      text: replyText(event.body),
      messageId,
    };
    if (event.inReplyTo) message.inReplyTo = event.inReplyTo;
    if (event.references) message.references = event.references;
    if (event.attachments && event.attachments.length > 0) message.attachments = event.attachments;
    const key = replyCheckKey(event.replyId);
    checks.clear(key);
    const id = messageId;
    if (event.keptKey) noteReplySending(mailboxId, event.keptKey, messageId);
    const outcome = await sendOnce(
      unlessPageLeaves(() => services.sendEmail(mailboxId, message)),
      () => services.findSubmissions(mailboxId, id),
      () => checks.set(key, { state: 'checking' }),
    );
    await settle(mailboxId, event, messageId, outcome);
  }

  async function sendReply(event: ReplySendEvent): Promise<void> {
    // Without a mailbox nothing can go out; the reply gets its Send back.
    if (!services.mailboxId()) return resetSend();
    if (event.mode === 'replyall' && services.replyAllGuard() && event.to.length > replyAllGuardThreshold) {
      pendingReply.value = event;
      replyAllGuardOpen.value = true;
      return;
    }
    await deliver(event);
  }

  function takePending(): ReplySendEvent | null {
    const held = pendingReply.value;
    pendingReply.value = null;
    replyAllGuardOpen.value = false;
    return held;
  }

  async function confirmReplyAll(): Promise<void> {
    const held = takePending();
    if (held) await deliver(held);
  }

  async function replyToFirstOnly(): Promise<void> {
    const held = takePending();
    if (held) await deliver({ ...held, mode: 'reply', to: held.to.slice(0, 1) });
  }

  function cancelGuardedReply(): void {
    const held = takePending();
    resetSend(held?.replyId);
  }

  /**
   * Replies whose send was still running when the page went away: the service is asked whether
   * it has each. Found, the kept copy (and the draft it was saved as) goes; not there, or not to be
   * found out, the reply stays kept for its conversation and the user is told which.
   */
  async function resumeInterrupted(): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId) return;
    for (const kept of keptRepliesOf(mailboxId).filter((entry) => entry.sendStarted && entry.messageId)) {
      const outcome = await lookUpSend(() => services.findSubmissions(mailboxId, kept.messageId as string), null);
      noteReplySendOver(mailboxId, kept.key);
      if (outcome.kind === 'found') {
        dropReply(mailboxId, kept.key);
        services.toastSuccess(t('compose.reply.sent'), t('compose.keeper.replyInterruptedSent'));
        if (kept.draftId) {
          try {
            await services.deleteMessage(mailboxId, kept.draftId, 'Drafts');
          } catch (failure) {
            console.error('Delete reply draft failed:', failure);
          }
        }
      } else if (outcome.kind === 'not-sent') {
        services.toastError(t('compose.keeper.interruptedNotSentTitle'), t('compose.keeper.replyInterruptedNotSent'));
      } else {
        services.toastWarning(t('compose.keeper.interruptedTitle'), t('compose.keeper.replyInterruptedUnknown'));
      }
    }
  }

  async function saveReplyDraft(event: ReplyDraftEvent | ReplySendEvent): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId) return;
    const failure = await queueDraftSave(mailboxId, event);
    if (failure === null) services.toastSuccess(t('compose.seam.draftSaved'), event.subject || t('compose.seam.untitled'));
    else services.toastError(t('compose.seam.saveDraftFailed'), failureText(failure));
  }

  return {
    replyMode,
    sendResetNonce,
    pendingReply,
    replyAllGuardOpen,
    startReply,
    startReplyAll,
    startForward,
    switchMode,
    replyRecipients: (message: MailMessage) => replyRecipients(message, replyMode.value, services.accountEmail()),
    sendReply,
    resumeInterrupted,
    saveReplyDraft,
    confirmReplyAll,
    replyToFirstOnly,
    cancelGuardedReply,
  };
}

export type ReplyActions = ReturnType<typeof useReplyActions>;
