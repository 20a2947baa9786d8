// The mail page's side of inline replies: who a reply goes to, the reply-all check before a
// reply to many people goes out, and sending or keeping the reply through the mail service.
import { ref } from 'vue';
import type { DraftInput } from '@/api';
import { formatAddress, parseAddress, type MailRecipient } from '@/data/addresses';
import type { MailMessage } from '@/data/offline';
import type { ReplyDraftEvent, ReplyMode, ReplySendEvent } from '@/compose/reply';
import { failureText } from '@/ui/toast/failure-text';
import { t } from '@/i18n';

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
  saveDraft(mailboxId: string, draft: DraftInput): Promise<{ draftId?: string }>;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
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

/** The text part of a reply: the HTML with every tag removed. */
export function replyText(html: string): string {
  return html.replace(/<[^>]*>/g, '');
}

export function useReplyActions(view: () => ReplyView | null | undefined, services: ReplyServices) {
  const replyMode = ref<ReplyMode>('reply');
  const sendResetNonce = ref(0);
  const pendingReply = ref<ReplySendEvent | null>(null);
  const replyAllGuardOpen = ref(false);
  // The draft the open reply was last saved as: the next save replaces it instead of adding one.
  let replyDraftId = '';

  function start(mode: ReplyMode, message: MailMessage): void {
    replyMode.value = mode;
    replyDraftId = '';
    if (mode === 'forward') view()?.forwardMessage(message);
    else view()?.replyToMessage(message);
  }

  const startReply = (message: MailMessage) => start('reply', message);
  const startReplyAll = (message: MailMessage) => start('replyall', message);
  const startForward = (message: MailMessage) => start('forward', message);

  function switchMode(mode: ReplyMode): void {
    replyMode.value = mode;
  }

  function resetSend(): void {
    sendResetNonce.value += 1;
  }

  async function deliver(event: ReplySendEvent): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId) return resetSend();
    const message: Record<string, unknown> = {
      to: formatRecipientList(event.to),
      subject: event.subject,
      html: event.body,
      text: replyText(event.body),
    };
    if (event.inReplyTo) message.inReplyTo = event.inReplyTo;
    if (event.references) message.references = event.references;
    if (event.attachments && event.attachments.length > 0) message.attachments = event.attachments;
    try {
      await services.sendEmail(mailboxId, message);
      replyDraftId = '';
      services.toastSuccess(t('toasts.replySent'));
      view()?.cancelReply();
    } catch (failure) {
      console.error('Reply failed:', failure);
      resetSend();
      services.toastError(t('toasts.replyFailed'), failureText(failure));
    }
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
    takePending();
    resetSend();
  }

  async function saveReplyDraft(event: ReplyDraftEvent | ReplySendEvent): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId) return;
    const draft: DraftInput = {
      subject: event.subject || '(Draft)',
      html: event.body,
      text: replyText(event.body),
    };
    const to = formatRecipientList(event.to);
    if (to) draft.to = to;
    if (event.inReplyTo) draft.inReplyTo = event.inReplyTo;
    if (event.references) draft.references = event.references;
    if (replyDraftId) draft.oldDraftId = replyDraftId;
    try {
      const saved = await services.saveDraft(mailboxId, draft);
      if (saved.draftId) replyDraftId = saved.draftId;
      services.toastSuccess(t('toasts.saved'), event.subject || t('toasts.untitled'));
    } catch (failure) {
      console.error('Save reply draft failed:', failure);
      services.toastError(t('toasts.saveDraftFailed'), failureText(failure));
    }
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
    saveReplyDraft,
    confirmReplyAll,
    replyToFirstOnly,
    cancelGuardedReply,
  };
}

export type ReplyActions = ReturnType<typeof useReplyActions>;
