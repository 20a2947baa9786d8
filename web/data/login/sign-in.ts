// Turning a successful sign-in into an account of the device's list.
import type { LoginResult } from '@/api';
import { domainOf, localPart, type WebmailAccount } from '@/data/accounts';

export function accountFromLogin(email: string, reply: LoginResult): WebmailAccount {
  const mailbox = reply.mailbox ?? ({} as Partial<LoginResult['mailbox']>);
  return {
    email,
    token: reply.token,
    name: mailbox.displayName || localPart(email),
    domain: domainOf(email),
    mailboxId: mailbox._id ?? '',
    domainId: mailbox.domainId ?? '',
  };
}

