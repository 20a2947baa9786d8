// How the block list tool shows its entries.
import type { BlockedSender } from '../rules/rule-types';

/** A blocked address: its `address`, else its `value`. */
export function blockedAddressText(entry: BlockedSender): string {
  return String(entry.address || entry.value || '');
}

/** A blocked domain as a pattern: "*@" and its `domain`, else its `value`. */
export function blockedDomainText(entry: BlockedSender): string {
  return `*@${entry.domain || entry.value || ''}`;
}

export function entriesOf(list: unknown): BlockedSender[] {
  return Array.isArray(list) ? list.filter((entry): entry is BlockedSender => !!entry && typeof entry === 'object') : [];
}
