// What the inline reply hands to the mail page: the finished reply to send, or a draft to keep.
import type { MailRecipient } from '@/data/addresses';
import type { ComposeAttachmentRef } from '../keeper/kept-types';
import { attributionLine, bodyWithQuote, replySubject, sentSubject, threadingHeaders, type AnsweredMessage, type ReplyMode } from './reply-format';

export interface ReplySendEvent {
  /** The reply that sends, as the reply registry knows it. */
  replyId: string;
  /** The key the keeper holds the reply under: a confirmed send drops it. */
  keptKey?: string;
  to: MailRecipient[];
  subject: string;
  /** The reply HTML with the quote block. */
  body: string;
  mode: ReplyMode;
  inReplyTo?: string;
  references?: string;
  attachments?: ComposeAttachmentRef[];
}

export interface ReplyDraftEvent {
  replyId: string;
  keptKey?: string;
  to: MailRecipient[];
  subject: string;
  /** The reply HTML alone: a draft keeps no quote block. */
  body: string;
  /** The answered message's id, empty when it has none. */
  inReplyTo: string;
  references?: string;
  attachments?: ComposeAttachmentRef[];
}

export interface ReplyContent {
  replyId: string;
  keptKey?: string;
  message: AnsweredMessage;
  mode: ReplyMode;
  to: readonly MailRecipient[];
  typedSubject: string;
  body: string;
  /** The quoted HTML that goes out (empty for none). */
  quote: string;
  attachments?: readonly ComposeAttachmentRef[];
}

export function buildSendEvent(content: ReplyContent): ReplySendEvent {
  const event: ReplySendEvent = {
    replyId: content.replyId,
    ...(content.keptKey ? { keptKey: content.keptKey } : {}),
    to: [...content.to],
    subject: sentSubject(content.typedSubject, replySubject(content.message.subject, content.mode)),
    body: bodyWithQuote(content.body, content.quote, attributionLine(content.message)),
    mode: content.mode,
    ...threadingHeaders(content.message),
  };
  if (content.attachments && content.attachments.length > 0) event.attachments = [...content.attachments];
  return event;
}

export function buildDraftEvent(content: ReplyContent): ReplyDraftEvent {
  const headers = threadingHeaders(content.message);
  const draft: ReplyDraftEvent = {
    replyId: content.replyId,
    ...(content.keptKey ? { keptKey: content.keptKey } : {}),
    to: [...content.to],
    subject: sentSubject(content.typedSubject, replySubject(content.message.subject, content.mode)),
    body: content.body,
    inReplyTo: headers.inReplyTo ?? '',
  };
  if (headers.references) draft.references = headers.references;
  if (content.attachments && content.attachments.length > 0) draft.attachments = [...content.attachments];
  return draft;
}
