// Shared by the offline and sync tests: fresh mailbox ids and small message records.
import type { MailMessage } from './types';

let counter = 0;

/** A mailbox id no earlier test has used, so every test starts on an empty database. */
export function freshMailboxId(label = 'mbx'): string {
  counter += 1;
  return `${label}-${counter}-${Math.random().toString(36).slice(2, 8)}`;
}

export function message(id: string, folder: string, receivedAt: string, extra: Partial<MailMessage> = {}): MailMessage {
  return {
    _id: id,
    mailboxId: '',
    folder,
    messageId: `<${id}@test>`,
    fromAddress: 'ann@example.com',
    fromName: 'Ann',
    toAddresses: ['bob@example.com'],
    subject: `Subject ${id}`,
    preview: '',
    hasAttachments: false,
    labelSlugs: [],
    isImportant: false,
    attachmentCount: 0,
    sizeBytes: 100,
    isRead: false,
    isStarred: false,
    isSpam: false,
    inReplyTo: '',
    isDraft: false,
    hasDraft: false,
    receivedAt,
    createdAt: receivedAt,
    ...extra,
  };
}
