// The keeper of inline replies: what the user typed in a reply stays on the device from the
// first keystroke until it is sent or thrown away, whatever happens to the screen that showed
// it. A reply is kept under its mailbox and the answered message's stable key (the part of the
// service's file name that a read-state change leaves alone), so it comes back on that message.
import { reactive } from 'vue';
import type { MailRecipient } from '@/data/addresses';
import { archiveKey } from '@/data/archive/naming';
import { isPlainObject, readJson, tryWriteKey } from '@/data/storage';
import type { ComposeAttachmentRef, KeptUpload } from './kept-types';
import { keptUploads } from './kept-uploads';

export const KEPT_REPLIES_KEY = 'velmora.composer.replies';

export type KeptReplyMode = 'reply' | 'replyall' | 'forward';

export interface KeptReply {
  mailboxId: string;
  /** The answered message's stable key. */
  key: string;
  mode: KeptReplyMode;
  to: MailRecipient[];
  typedSubject: string;
  body: string;
  attachments: ComposeAttachmentRef[];
  /** Files still uploading: they upload again (or are named as lost) when the reply comes back. */
  uploads?: KeptUpload[];
  /** The draft the reply was last saved as, so the next save replaces it. */
  draftId?: string;
  /** The Message-ID the reply goes out with: the same on every press of Send, and after a reload. */
  messageId?: string;
  /** When a send began whose outcome is not known yet: the next page looks the reply up. */
  sendStarted?: number;
}

/** The key a reply to this message is kept under: the same before and after it is read. */
export function replyKey(message: { _id: string }): string {
  return archiveKey(message._id);
}

function isKeptReply(entry: unknown): entry is KeptReply {
  return (
    isPlainObject(entry) &&
    typeof entry.mailboxId === 'string' &&
    typeof entry.key === 'string' &&
    typeof entry.body === 'string' &&
    Array.isArray(entry.to)
  );
}

function load(): KeptReply[] {
  const stored = readJson(KEPT_REPLIES_KEY);
  if (!Array.isArray(stored)) return [];
  return stored.filter(isKeptReply).map((entry) => ({
    ...entry,
    mode: entry.mode === 'replyall' || entry.mode === 'forward' ? entry.mode : 'reply',
    typedSubject: typeof entry.typedSubject === 'string' ? entry.typedSubject : '',
    attachments: Array.isArray(entry.attachments) ? entry.attachments : [],
    uploads: keptUploads(entry.uploads),
  }));
}

const replies = reactive<KeptReply[]>(load());

function write(): void {
  tryWriteKey(KEPT_REPLIES_KEY, JSON.stringify(replies));
}

function indexOf(mailboxId: string, key: string): number {
  return replies.findIndex((entry) => entry.mailboxId === mailboxId && entry.key === key);
}

/** True when the reply holds anything the user typed or attached. */
export function holdsWork(reply: Pick<KeptReply, 'body' | 'typedSubject' | 'attachments' | 'uploads'>): boolean {
  const text = new DOMParser().parseFromString(reply.body, 'text/html').body.textContent ?? '';
  const files = reply.attachments.length + (reply.uploads?.length ?? 0);
  return text.trim() !== '' || reply.typedSubject.trim() !== '' || files > 0 || /<img\b/i.test(reply.body);
}

export function keptReply(mailboxId: string, key: string): KeptReply | undefined {
  return replies[indexOf(mailboxId, key)];
}

/** Keeps the reply as it is now; a reply that holds nothing is not kept. */
export function keepReply(reply: KeptReply): void {
  const index = indexOf(reply.mailboxId, reply.key);
  if (!holdsWork(reply)) {
    if (index !== -1) dropReply(reply.mailboxId, reply.key);
    return;
  }
  const copy: KeptReply = JSON.parse(JSON.stringify(reply)) as KeptReply;
  if (index === -1) replies.push(copy);
  else {
    const { draftId, messageId, sendStarted } = replies[index];
    replies[index] = { ...copy, draftId: copy.draftId ?? draftId, messageId: copy.messageId ?? messageId, sendStarted: copy.sendStarted ?? sendStarted };
  }
  write();
}

/** A send of the reply begins: its Message-ID is kept, and that its outcome is still open. */
export function noteReplySending(mailboxId: string, key: string, messageId: string): void {
  const entry = keptReply(mailboxId, key);
  if (!entry) return;
  entry.messageId = messageId;
  entry.sendStarted = Date.now();
  write();
}

/** The send's outcome is known (or the user was told it cannot be): nothing is left to look up. */
export function noteReplySendOver(mailboxId: string, key: string): void {
  const entry = keptReply(mailboxId, key);
  if (!entry?.sendStarted) return;
  delete entry.sendStarted;
  write();
}

/** Notes the draft a reply was saved as. */
export function noteReplyDraft(mailboxId: string, key: string, draftId: string): void {
  const entry = keptReply(mailboxId, key);
  if (!entry) return;
  entry.draftId = draftId;
  write();
}

/** The reply went out, or the user threw it away: nothing of it stays. */
export function dropReply(mailboxId: string, key: string): void {
  const index = indexOf(mailboxId, key);
  if (index === -1) return;
  replies.splice(index, 1);
  write();
}

/** The kept replies of a mailbox, for the conversation that opens. */
export function keptRepliesOf(mailboxId: string): readonly KeptReply[] {
  return replies.filter((entry) => entry.mailboxId === mailboxId);
}

/** For tests: reads the stored list again. */
export function reloadKeptRepliesForTests(): void {
  replies.splice(0, replies.length, ...load());
}
