// The text work of a reply: its subject, the quoted earlier message with its attribution line,
// and the threading headers that tie it to the message it answers.
import { sanitizeHtml } from '@/data/sanitize';
import type { MailMessage } from '@/data/offline';

export type ReplyMode = 'reply' | 'replyall' | 'forward';

export const REPLY_MODES: readonly ReplyMode[] = ['reply', 'replyall', 'forward'];

/** The fields of a message a reply reads. */
export type AnsweredMessage = Pick<MailMessage, 'subject' | 'messageId' | 'inReplyTo' | 'fromAddress' | 'fromName' | 'receivedAt'> &
  Partial<Pick<MailMessage, 'bodyHtml' | 'bodyText' | 'preview'>>;

const LEADING_PREFIX = /^(re|fwd|fw):\s*/i;

/** One leading "Re:", "Fwd:" or "Fw:" gives way to the mode's own prefix. */
export function replySubject(subject: string | undefined, mode: ReplyMode): string {
  const rest = (subject ?? '').replace(LEADING_PREFIX, '').trim();
  // untranslated: the prefixes every mail program reads, whatever its language.
  return `${mode === 'forward' ? 'Fwd: ' : 'Re: '}${rest}`;
}

/** The subject that goes out: what the user typed, else the computed one. */
export function sentSubject(typed: string, computed: string): string {
  return typed.trim() || computed;
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** The earlier message as quoted HTML: its HTML body, else its text, else its preview; always sanitised. */
export function originalQuote(message: AnsweredMessage): string {
  if (message.bodyHtml) return sanitizeHtml(message.bodyHtml);
  if (message.bodyText) return sanitizeHtml(`<p>${escapeHtml(message.bodyText).replace(/\r?\n/g, '<br>')}</p>`);
  if (message.preview) return sanitizeHtml(`<p>${escapeHtml(message.preview)}</p>`);
  return '';
}

/** The received time as the attribution writes it, e.g. "Jan 5 09:30 AM"; empty for an unreadable date. */
export function attributionTime(iso: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  const day = date.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
  const time = date.toLocaleTimeString('en-US', { hour: '2-digit', minute: '2-digit' });
  return `${day} ${time}`;
}

/** "On <time>, <sender> wrote:" with the sender HTML-escaped; without a readable time only "<sender> wrote:". */
export function attributionLine(message: AnsweredMessage): string {
  const sender = escapeHtml(message.fromName || message.fromAddress || '');
  const time = attributionTime(message.receivedAt);
  // untranslated: goes out in the message, written as recipients' programs expect.
  return time ? `On ${time}, ${sender} wrote:` : `${sender} wrote:`;
}

export const QUOTE_STYLE = 'margin:0 0 0 0.8ex;border-left:1px solid #ccc;padding-left:1ex;';

/** The body that is sent: the reply, then the quote block when there is anything to quote. */
export function bodyWithQuote(body: string, quote: string, attribution: string): string {
  if (!quote) return body;
  return `${body}<br><div class="velmora-quote"><p>${attribution}</p><blockquote style="${QUOTE_STYLE}">${quote}</blockquote></div>`;
}

export interface ThreadingHeaders {
  inReplyTo?: string;
  references?: string;
}

/** In-Reply-To is the answered message's id; References its own parent and its id. */
export function threadingHeaders(message: Pick<MailMessage, 'messageId' | 'inReplyTo'>): ThreadingHeaders {
  const headers: ThreadingHeaders = {};
  const messageId = (message.messageId ?? '').trim();
  if (messageId) headers.inReplyTo = messageId;
  const references = [(message.inReplyTo ?? '').trim(), messageId].filter(Boolean).join(' ');
  if (references) headers.references = references;
  return headers;
}
