// The send side of a compose window: Send (through the root, which may take it back), a send
// scheduled for later or made confidential (both made from here), the send options, and the
// day's sending quota. Nothing leaves while typed text is no address, a file is still uploading
// or failed, or the subject is empty without the writer saying so.
import { computed, nextTick, onMounted, ref, watch } from 'vue';
import { useI18n } from 'vue-i18n';
import { mailApi } from '@/api';
import { useConfirmation } from '@/ui/confirmation';
import { useToast } from '@/ui/toast';
import type { useComposeAttachments } from './compose-attachments';
import { quotaLine, quotaRatio, type SendQuota } from './compose-format';
import type { ComposeWindowEmit, ComposeWindowValues } from './compose-window-props';
import { defaultConfidentialOptions, type ConfidentialOptions } from './confidential';
import type { ComposeSendEvent } from './send-seam';
import type { ComposeMessage } from './use-compose-message';
import { sendConfidentialMessage, sendScheduledMessage, type WindowSendServices } from './window-sends';
import { useIdentities } from '@/data/identities';
import { senderSeen } from './sender-entries';
import { newMessageId, type FoundSubmission, type SendCheck } from './send-outcome';

/** A recipient field that can turn what is still typed into chips, returning what is no address. */
export interface PendingRecipients {
  commitPending(): string;
}

export interface ComposeSendInputs {
  props: ComposeWindowValues;
  emit: ComposeWindowEmit;
  message: ComposeMessage;
  attachments: ReturnType<typeof useComposeAttachments>;
  /** The To, Cc and Bcc fields on screen. */
  recipientFields: () => ReadonlyArray<PendingRecipients | null | undefined>;
}

export function useComposeSend({ props, emit, message, attachments, recipientFields }: ComposeSendInputs) {
  const { t } = useI18n();
  const toast = useToast();
  const confirmation = useConfirmation();
  const { identity, draftId } = message;

  const sending = ref(false);
  // A scheduled or confidential send runs in the window itself, so the window cannot go while it
  // runs: its X folds the window away instead, and a send that did not go through opens it again.
  const ownSendRunning = ref(false);
  let foldedWhileSending = false;
  const noSubjectOpen = ref(false);
  const readReceipt = ref(props.requestReadReceipt);
  const plainText = ref(props.plainText);
  const confidential = ref(false);
  const confidentialOptions = ref<ConfidentialOptions>(defaultConfidentialOptions());
  const quota = ref<SendQuota>({});
  // What became of a send that got no answer: the root's for Send, the window's own for the
  // scheduled and confidential sends it makes itself.
  const ownCheck = ref<SendCheck | null>(null);
  const sendCheck = computed(() => ownCheck.value ?? props.sendCheck ?? null);
  // A window the root gave no Message-ID (it always does) still sends with one.
  const fallbackMessageId = newMessageId(props.from);

  const limitReached = computed(() => quotaRatio(quota.value) >= 1);
  const quotaText = computed(() => quotaLine(quota.value));
  // While the service is asked whether an earlier send went out, nothing may send the message
  // again: not Send, nor a schedule, or it could go out twice.
  const checking = computed(() => sendCheck.value?.state === 'checking');
  const scheduleDisabled = computed(() => sending.value || checking.value);
  const sendDisabled = computed(() => scheduleDisabled.value || attachments.uploading.value || limitReached.value);

  const windowSends: WindowSendServices = {
    mailboxId: () => props.mailboxId,
    messageId: () => props.messageId || fallbackMessageId,
    sendConfidential: (mailbox, content) => mailApi.sendConfidential(mailbox, content),
    sendScheduled: (mailbox, content) => mailApi.sendScheduled(mailbox, content),
    findSubmissions: (mailbox, messageId) => mailApi.findSubmissions<FoundSubmission>(mailbox, messageId),
    showCheck: (check) => void (ownCheck.value = check),
    sentAfterCheck: () => emit('sent-externally'),
    toastSuccess: (title, text) => void toast.success(title, text),
    toastError: (title, text) => void toast.error(title, text),
    sendRunning: (running) => {
      ownSendRunning.value = running;
      emit('own-send', running);
    },
  };

  // The root raises the nonce once a send has failed or its outcome is left to the user: Send
  // works again. Nothing else gives it back, so a send whose answer is late is never repeated.
  watch(() => props.sendResetNonce, () => {
    sending.value = false;
  });

  async function loadQuota(): Promise<void> {
    if (!props.mailboxId) return;
    try {
      const reply = await mailApi.getQuota(props.mailboxId);
      if (typeof reply.emailsPerDay === 'number') {
        quota.value = { limit: reply.emailsPerDay, sentToday: typeof reply.emailsSentToday === 'number' ? reply.emailsSentToday : undefined };
      }
    } catch {
      // No quota line without an answer.
    }
  }
  onMounted(() => void loadQuota());

  /**
   * Commits what is still typed in the recipient fields. False, with a toast naming it, while
   * text that is no address is left: sending then would drop it without a word.
   */
  async function recipientsReady(): Promise<boolean> {
    for (const field of recipientFields()) {
      const left = field?.commitPending() ?? '';
      if (left) {
        toast.error(t('compose.recipients.checkTitle'), t('compose.recipients.checkBody', { text: left }));
        return false;
      }
    }
    // The fields hand their new chips over on the next update.
    await nextTick();
    return true;
  }

  /** False, with a toast saying why, while the senders are not in and the user has not chosen one. */
  async function senderReady(): Promise<boolean> {
    if (!props.mailboxId) return true;
    const senders = useIdentities(props.mailboxId);
    if (!senders.loaded.value) await senders.load(props.mailboxId);
    if (senderSeen(senders.loaded.value, identity.value)) return true;
    toast.error(t('compose.sender.notReadyTitle'), t('compose.sender.notReadyBody', { reason: senders.error.value ?? '' }));
    return false;
  }

  /** False, with a toast naming the file, while a failed file is left: it has to be removed first. */
  function attachmentsReady(): boolean {
    const held = attachments.sendHold();
    if (held) toast.error(...held);
    return !held;
  }

  async function send(): Promise<void> {
    if (scheduleDisabled.value || !(await recipientsReady())) return;
    if (!attachmentsReady() || !(await senderReady())) return;
    if (!message.subject.value.trim()) {
      noSubjectOpen.value = true;
      return;
    }
    void sendNow();
  }

  function sendAnyway(): void {
    noSubjectOpen.value = false;
    void sendNow();
  }

  /** What a confidential send cannot carry, as the warning lists it; empty when it carries everything. */
  function confidentialDrops(): string[] {
    const drops: string[] = [];
    const files = attachments.chips.value.filter((chip) => chip.status === 'ready').length;
    if (files > 0) drops.push(t('compose.confidential.dropAttachments', { count: files }));
    if (identity.value && identity.value !== 'fallback') drops.push(t('compose.confidential.dropSender', { address: props.from }));
    if (readReceipt.value) drops.push(t('compose.confidential.dropReceipt'));
    if (plainText.value) drops.push(t('compose.confidential.dropPlainText'));
    return drops;
  }

  async function sendConfidentially(): Promise<void> {
    const drops = confidentialDrops();
    if (drops.length > 0) {
      const confirmed = await confirmation.showConfirmation({
        type: 'warning',
        title: t('compose.confidential.dropTitle'),
        message: t('compose.confidential.dropBody', { parts: drops.join(t('compose.confidential.listSeparator')) }),
        confirmText: t('compose.sendAnyway'),
        cancelText: t('common.cancel'),
      });
      if (!confirmed) return;
    }
    sending.value = true;
    const sent = await sendConfidentialMessage(message.current(), confidentialOptions.value, windowSends);
    // A window that sent stays in its sending state until the root has closed it.
    if (sent) emit('sent-externally');
    else notSent();
  }

  async function sendNow(): Promise<void> {
    if (confidential.value) {
      await sendConfidentially();
      return;
    }
    sending.value = true;
    ownCheck.value = null;
    const event: ComposeSendEvent = { from: props.from, ...message.current() };
    if (readReceipt.value) event.requestReadReceipt = true;
    if (identity.value && identity.value !== 'fallback') event.identityId = identity.value;
    if (attachments.ready.value.length > 0) event.attachments = attachments.ready.value;
    if (plainText.value) event.plainText = true;
    if (draftId.value) event.draftId = draftId.value;
    emit('send', event);
  }

  async function schedule(iso: string): Promise<void> {
    if (scheduleDisabled.value || !(await recipientsReady())) return;
    if (!attachmentsReady() || !(await senderReady())) return;
    sending.value = true;
    const sent = await sendScheduledMessage(message.current(), iso, { identityId: identity.value, attachments: attachments.ready.value }, windowSends);
    if (sent) emit('sent-externally');
    else notSent();
  }

  /** The window's own send did not go through: Send works again, and a folded window shows its text. */
  function notSent(): void {
    sending.value = false;
    if (!foldedWhileSending) return;
    foldedWhileSending = false;
    emit('restore');
  }

  /** The X while the window's own send runs: fold it until the answer. False when no such send runs. */
  function foldUntilSent(): boolean {
    if (!ownSendRunning.value) return false;
    foldedWhileSending = true;
    if (!props.minimized) emit('minimize');
    return true;
  }

  function makeConfidential(options: ConfidentialOptions): void {
    confidentialOptions.value = options;
    confidential.value = true;
  }

  return {
    // What the window shows
    sending, sendDisabled, scheduleDisabled, limitReached, quotaText, noSubjectOpen, sendCheck,
    // the options it sends with
    readReceipt, plainText, confidential, confidentialOptions,
    // and the ways out.
    send, sendAnyway, schedule, makeConfidential, foldUntilSent,
  };
}
