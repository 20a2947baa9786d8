/** One signed-in mailbox, as kept in the device's account list. */
export interface WebmailAccount {
  /** The address as typed at sign-in; the account's key (compared without regard to case). */
  email: string;
  token: string;
  name: string;
  domain: string;
  mailboxId: string;
  domainId: string;
  inboxUnread?: number;
  isDelegated?: boolean;
  delegateId?: string;
}

/** The active account as the rest of the client reads it from "webmail_user". */
export interface WebmailUser {
  email: string;
  domain: string;
  name: string;
  mailboxId: string;
  domainId: string;
}
