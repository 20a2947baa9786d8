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

/**
 * The newest message of the conversation that has a kept reply, with that reply's mode. A reply
 * whose send is out or still being looked up stays shut: its text on screen could go out a second
 * time, and a reply found to have gone out would stay open. It opens once it is known not sent.
 */
export function keptReplyTarget(messages: readonly MailMessage[], mailboxId: string): { message: MailMessage; mode: KeptReplyMode } | null {
  const kept = keptRepliesOf(mailboxId).filter((entry) => !entry.sendStarted);
  if (kept.length === 0) return null;
  for (const message of [...messages].reverse()) {
    const entry = kept.find((reply) => reply.key === replyKey(message));
    if (entry) return { message, mode: entry.mode };
  }
  return null;
}

/** The keys of the kept replies whose send is out or still being looked up. */
function sendsOut(mailboxId: string): string[] {
  return keptRepliesOf(mailboxId)
    .filter((entry) => entry.sendStarted)
    .map((entry) => entry.key);
}

export function useKeptReplyReopen(view: KeptReplyView, mailboxId: () => string, switchMode: (mode: KeptReplyMode) => void): void {
  watch(
    // A send's outcome that comes in counts as well: the reply may open now.
    () => [...view.viewingThreadMessages.map((message) => replyKey(message)), '', ...sendsOut(mailboxId())].join('\n'),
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
