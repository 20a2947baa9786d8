// The page's in-memory directory of addresses seen in listed mail, shared by every mailbox.
// Suggestions come from a gram index, so a keystroke looks only at entries that can match.
import { shallowRef, triggerRef, type Ref } from 'vue';
import { GramIndex } from './gram-index';

export interface RecentContact {
  /** Lower case; the entry's key. */
  email: string;
  name?: string;
}

export type RecentContactInput = string | { email: string; name?: string };

export const DEFAULT_SUGGESTION_LIMIT = 6;

const NAME_AND_ADDRESS = /^(.*?)<([^\s<>]*@[^\s<>]*)>$/;
const BARE_ADDRESS = /^[^\s<>@]+@[^\s<>@]*\.[^\s<>@]*$/;

/** A name followed by an address in angle brackets, or a bare address; anything else is null. */
export function parseContactText(text: string): { email: string; name?: string } | null {
  const trimmed = text.trim();
  const bracketed = NAME_AND_ADDRESS.exec(trimmed);
  if (bracketed) {
    let name = bracketed[1].trim();
    if (name.length >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.slice(1, -1).trim();
    return name ? { email: bracketed[2], name } : { email: bracketed[2] };
  }
  return BARE_ADDRESS.test(trimmed) ? { email: trimmed } : null;
}

const entries: RecentContact[] = [];
const byEmail = new Map<string, number>();
const index = new GramIndex();
const all = shallowRef(entries);

function addOne(text: string, name?: string): boolean {
  const parsed = parseContactText(text);
  if (!parsed) return false;
  const email = parsed.email.toLowerCase();
  const chosenName = name?.trim() || parsed.name;
  const known = byEmail.get(email);
  if (known === undefined) {
    const entry: RecentContact = chosenName ? { email, name: chosenName } : { email };
    byEmail.set(email, entries.length);
    entries.push(entry);
    index.add(entries.length - 1, email);
    if (chosenName) index.add(entries.length - 1, chosenName.toLowerCase());
    return true;
  }
  // A name already known wins.
  const entry = entries[known];
  if (entry.name || !chosenName) return false;
  entry.name = chosenName;
  index.add(known, chosenName.toLowerCase());
  return true;
}

function add(addressText: string, name?: string): void {
  if (addOne(addressText, name)) triggerRef(all);
}

function addMany(list: readonly RecentContactInput[]): void {
  let changed = false;
  for (const item of list) {
    const added = typeof item === 'string' ? addOne(item) : item && addOne(item.email ?? '', item.name);
    changed = Boolean(added) || changed;
  }
  if (changed) triggerRef(all);
}

function suggest(query: string, limit = DEFAULT_SUGGESTION_LIMIT): RecentContact[] {
  const needle = query.trim().toLowerCase();
  if (!needle || limit <= 0) return [];
  const starting: RecentContact[] = [];
  const containing: RecentContact[] = [];
  for (const ordinal of index.candidates(needle)) {
    const entry = entries[ordinal];
    const name = entry.name?.toLowerCase() ?? '';
    if (entry.email.startsWith(needle) || name.startsWith(needle)) {
      starting.push(entry);
      if (starting.length >= limit) break;
    } else if (entry.email.includes(needle) || name.includes(needle)) {
      containing.push(entry);
    }
  }
  return [...starting, ...containing].slice(0, limit);
}

export interface RecentContactsApi {
  add(addressText: string, name?: string): void;
  addMany(list: readonly RecentContactInput[]): void;
  /** Every entry in the order first seen. */
  all: Readonly<Ref<readonly RecentContact[]>>;
  suggest(query: string, limit?: number): RecentContact[];
}

// `all` is the live list itself (its type forbids changes), so a bump after a batch reaches watchers.
const api: RecentContactsApi = { add, addMany, all, suggest };

export function useRecentContacts(): RecentContactsApi {
  return api;
}
