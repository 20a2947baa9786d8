// The rules section's one list of blocked addresses and domains, and how a typed text becomes
// an entry of it.
import type { BlockedSender, BlocklistListing, BlockType } from './rule-types';

export interface BlockedRow {
  /** Empty when the service gave none: such a row cannot be unblocked. */
  _id: string;
  value: string;
}

/** Addresses first, then domains; entries without a value are left out. */
export function blockedRows(listing: BlocklistListing | null | undefined): BlockedRow[] {
  const rows = (entries: BlockedSender[] | undefined, alternative: 'email' | 'domain'): BlockedRow[] =>
    (Array.isArray(entries) ? entries : []).map((entry) => ({
      _id: typeof entry?._id === 'string' ? entry._id : '',
      value: String(entry?.value || entry?.[alternative] || ''),
    }));
  return [...rows(listing?.blockedEmails, 'email'), ...rows(listing?.blockedDomains, 'domain')].filter((row) => row.value);
}

/**
 * A text that begins with "@" names a domain (its leading "@"s dropped); anything else is an
 * address as typed. Nothing to block gives null.
 */
export function parseBlockInput(text: string): { blockType: BlockType; value: string } | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  if (trimmed.startsWith('@')) {
    const domain = trimmed.replace(/^@+/, '');
    return domain ? { blockType: 'domain', value: domain } : null;
  }
  return { blockType: 'email', value: trimmed };
}
