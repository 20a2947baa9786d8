export { default as MailReplyInline } from './MailReplyInline.vue';
export { default as ReplyAllGuardModal } from './ReplyAllGuardModal.vue';
export type { ReplyDraftEvent, ReplySendEvent } from './reply-events';
export { REPLY_MODES, replySubject, type ReplyMode } from './reply-format';
