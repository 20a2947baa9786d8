// The entries of the sender picker and the text of its button.
import type { SenderIdentity } from '@/data/identities';
import { composeText } from './texts';

export const FALLBACK_IDENTITY_ID = 'fallback';

/** The mailbox's identities; without any, the account address as the one primary entry. */
export function senderEntries(identities: readonly SenderIdentity[], fallbackAddress: string): SenderIdentity[] {
  if (identities.length > 0) return [...identities];
  return fallbackAddress ? [{ id: FALLBACK_IDENTITY_ID, email: fallbackAddress, isPrimary: true }] : [];
}

/** An empty value chooses the fallback entry. */
export function isChosen(entry: SenderIdentity, value: string): boolean {
  return value && value !== FALLBACK_IDENTITY_ID ? entry.id === value : entry.id === FALLBACK_IDENTITY_ID;
}

/**
 * Whether a send may go with this sender: once the mailbox's senders are in, always; before that
 * (still loading, or refused) only when the user chose the account address in the list, since
 * nothing else shows which address the message would leave from.
 */
export function senderSeen(loaded: boolean, value: string): boolean {
  return loaded || value === FALLBACK_IDENTITY_ID;
}

export function senderText(entry: SenderIdentity): string {
  return entry.name ? `${entry.name} <${entry.email}>` : entry.email;
}

export function senderButtonText(entries: readonly SenderIdentity[], value: string, fallbackAddress: string): string {
  const chosen = entries.find((entry) => isChosen(entry, value));
  if (chosen) return senderText(chosen);
  // No choice sends from the mailbox's primary identity.
  return (entries.find((entry) => entry.isPrimary) ?? entries[0])?.email || fallbackAddress || composeText('compose.sender.select');
}

/** What choosing an entry emits: its id, or empty for the fallback entry. */
export function chosenValue(entry: SenderIdentity): string {
  return entry.id === FALLBACK_IDENTITY_ID ? '' : entry.id;
}
