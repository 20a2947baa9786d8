// Suggestions under a recipient field: recently seen addresses first, then the service's
// contacts, one answer in flight at a time mattering — the one for the latest text.
import { ref, type Ref } from 'vue';
import type { MailRecipient } from '@/data/addresses';
import { hasAddress } from './recipient-text';

export const SUGGESTION_LIMIT = 8;

/**
 * The shown list: local entries, then service entries not listed yet, cut at the limit; then
 * without the entry equal to the typed text and without the addresses already chosen.
 */
export function mergeSuggestions(
  local: readonly MailRecipient[],
  service: readonly MailRecipient[],
  typed: string,
  chosen: readonly MailRecipient[],
  limit = SUGGESTION_LIMIT,
): MailRecipient[] {
  const list: MailRecipient[] = [];
  const listed = new Set<string>();
  for (const entry of [...local, ...service]) {
    if (list.length >= limit) break;
    const key = entry.email.toLowerCase();
    if (listed.has(key)) continue;
    listed.add(key);
    list.push(entry);
  }
  const query = typed.trim().toLowerCase();
  return list.filter((entry) => entry.email.toLowerCase() !== query && !hasAddress(chosen, entry.email));
}

/** The service's reply entries as recipients; entries without an address are dropped. */
export function serviceEntries(reply: unknown): MailRecipient[] {
  const contacts = (reply as { contacts?: unknown } | null | undefined)?.contacts;
  if (!Array.isArray(contacts)) return [];
  const list: MailRecipient[] = [];
  for (const contact of contacts) {
    const record = contact as { email?: unknown; name?: unknown } | null;
    const email = record && record.email != null ? String(record.email).trim() : '';
    if (!email) continue;
    const name = record && typeof record.name === 'string' ? record.name.trim() : '';
    list.push(name ? { email, name } : { email });
  }
  return list;
}

export type ContactLookup = (mailboxId: string, query: string, limit: number) => Promise<unknown>;

export interface ServiceSuggestions {
  entries: Ref<MailRecipient[]>;
  /** Asks the service for the text; an empty text or no mailbox clears the entries. */
  query(mailboxId: string, text: string): void;
  clear(): void;
}

export function useServiceSuggestions(lookup: ContactLookup): ServiceSuggestions {
  const entries = ref<MailRecipient[]>([]);
  let sequence = 0;

  function clear(): void {
    // Answers still on their way belong to an older text.
    sequence += 1;
    entries.value = [];
  }

  function query(mailboxId: string, text: string): void {
    const trimmed = text.trim();
    if (!mailboxId || !trimmed) {
      clear();
      return;
    }
    sequence += 1;
    const mine = sequence;
    lookup(mailboxId, trimmed, SUGGESTION_LIMIT).then(
      (reply) => {
        if (mine === sequence) entries.value = serviceEntries(reply);
      },
      () => {
        if (mine === sequence) entries.value = [];
      },
    );
  }

  return { entries, query, clear };
}
