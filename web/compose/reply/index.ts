import { defineAsyncComponent } from 'vue';

// The reply brings the rich-text editor with it: loaded when the first reply opens.
export const MailReplyInline = defineAsyncComponent(() => import('./MailReplyInline.vue'));
export { default as ReplyAllGuardModal } from './ReplyAllGuardModal.vue';
export type { ReplyDraftEvent, ReplySendEvent } from './reply-events';
export { REPLY_MODES, replySubject, type ReplyMode } from './reply-format';
export { isReplyOpen, releaseReply } from './reply-registry';
