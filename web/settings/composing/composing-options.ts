// The composing section's fields, in the order its snapshot writes them, and its choices.

export const COMPOSING_FIELDS = ['defaultReplyBehavior', 'undoSendSeconds', 'sendAndArchiveEnabled', 'replyAllGuard'] as const;

export const REPLY_CHOICES = [
  { value: 'reply', key: 'compose.replyToSender' },
  { value: 'reply-all', key: 'compose.replyToEveryone' },
] as const;

export const UNDO_SEND_SECONDS = [5, 10, 20, 30] as const;

/** Shown while the record lacks the field; nothing is written until the user picks. */
export const COMPOSING_SHOWN_WHEN_ABSENT = {
  defaultReplyBehavior: 'reply',
  undoSendSeconds: 10,
  sendAndArchiveEnabled: false,
  replyAllGuard: false,
} as const;

export const WRITING_HELP_ROWS = ['compose.assistCompose', 'compose.quickReplies', 'compose.writingHelpItem'] as const;
