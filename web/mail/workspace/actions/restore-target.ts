// Where a message taken out of Trash goes back to.
import type { MailMessage } from '@/data/offline';

/** The part of an address text that holds the address: inside angle brackets when there are any. */
function isOwnAddress(entry: string, own: string): boolean {
  const plain = entry.trim().toLowerCase();
  if (!own) return false;
  if (plain === own) return true;
  const bracketed = /<([^>]*)>/.exec(plain);
  return Boolean(bracketed && bracketed[1].trim() === own);
}

/** Where a message in Trash goes back to: mail it received to the inbox, mail it only sent to Sent. */
export function restoreFolderOf(message: (MailMessage & { ccAddresses?: string[] }) | undefined, accountEmail: string): 'INBOX' | 'Sent' {
  if (!message) return 'INBOX';
  const own = accountEmail.trim().toLowerCase();
  const recipients = [...(message.toAddresses ?? []), ...(message.ccAddresses ?? [])];
  if (recipients.some((entry) => isOwnAddress(entry, own))) return 'INBOX';
  if (isOwnAddress(message.fromAddress ?? '', own)) return 'Sent';
  return 'INBOX';
}
