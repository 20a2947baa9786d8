// Per-mailbox stores are kept under the mailbox's id; a page without a mailbox shares one key.
export const ANONYMOUS_MAILBOX = '__anon__';

export function mailboxKey(mailboxId?: string | null): string {
  return mailboxId || ANONYMOUS_MAILBOX;
}
