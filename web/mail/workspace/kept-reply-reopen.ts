// A conversation that opens with a reply the user typed earlier (and neither sent nor threw
// away) shows that reply again, under the message it answers, in the mode it was written in.
import { watch } from 'vue';
import type { MailMessage } from '@/data/offline';
import { keptRepliesOf, replyKey, type KeptReplyMode } from '@/compose/keeper/kept-replies';

export interface KeptReplyView {
  readonly viewingThreadMessages: readonly MailMessage[];
  readonly replyingToMsgId: string | null;
  replyToMessage(message: MailMessage): void;
}

/** The newest message of the conversation that has a kept reply, with that reply's mode. */
export function keptReplyTarget(messages: readonly MailMessage[], mailboxId: string): { message: MailMessage; mode: KeptReplyMode } | null {
  const kept = keptRepliesOf(mailboxId);
  if (kept.length === 0) return null;
  for (const message of [...messages].reverse()) {
    const entry = kept.find((reply) => reply.key === replyKey(message));
    if (entry) return { message, mode: entry.mode };
  }
  return null;
}

export function useKeptReplyReopen(view: KeptReplyView, mailboxId: () => string, switchMode: (mode: KeptReplyMode) => void): void {
  watch(
    () => view.viewingThreadMessages.map((message) => replyKey(message)).join('\n'),
    () => {
      // A reply open in this conversation stays; one left behind elsewhere (perhaps under an
      // id a reload has since replaced) does not keep this conversation's kept reply away.
      if (view.replyingToMsgId && view.viewingThreadMessages.some((message) => message._id === view.replyingToMsgId)) return;
      const target = keptReplyTarget(view.viewingThreadMessages, mailboxId());
      if (!target) return;
      switchMode(target.mode);
      view.replyToMessage(target.message);
    },
    { immediate: true },
  );
}
