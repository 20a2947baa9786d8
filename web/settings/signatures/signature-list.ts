// The edited list of signatures: creating, changing, choosing defaults, deleting, and the form in
// which the list is stored. Every function returns a new list; the section swaps it in.
import type { MailSignature } from '@/data/mailbox-settings';
import { sanitizeHtml } from '@/data/sanitize';

export type DefaultField = 'isDefaultNew' | 'isDefaultReply';
export type EditableField = 'name' | 'html' | 'insertBeforeQuote';

function asText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/**
 * The record's list as the section edits it: an absent or broken list is empty, and elements
 * that are not records are dropped, so every control has a value of its own type.
 */
export function editableSignatures(value: unknown): MailSignature[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((entry): entry is Record<string, unknown> => typeof entry === 'object' && entry !== null && !Array.isArray(entry))
    .map((entry) => ({
      ...entry,
      id: asText(entry.id),
      name: asText(entry.name),
      html: asText(entry.html),
      isDefaultNew: entry.isDefaultNew === true,
      isDefaultReply: entry.isDefaultReply === true,
      insertBeforeQuote: entry.insertBeforeQuote === true,
    }));
}

/** "sig_" and the time in base 36; a clash with an existing id moves on by a millisecond. */
export function newSignatureId(list: readonly MailSignature[], now: number): string {
  const taken = new Set(list.map((signature) => signature.id));
  let time = now;
  while (taken.has(`sig_${time.toString(36)}`)) time += 1;
  return `sig_${time.toString(36)}`;
}

/** The list with a new, empty signature at its end; the first one of a list is both defaults. */
export function withNewSignature(list: readonly MailSignature[], now: number, defaultName: string): { list: MailSignature[]; id: string } {
  const first = list.length === 0;
  const id = newSignatureId(list, now);
  const created: MailSignature = {
    id,
    name: `${defaultName} ${list.length + 1}`,
    html: '',
    isDefaultNew: first,
    isDefaultReply: first,
    insertBeforeQuote: true,
  };
  return { list: [...list, created], id };
}

export function withField<F extends EditableField>(list: readonly MailSignature[], id: string, field: F, value: MailSignature[F]): MailSignature[] {
  return list.map((signature) => (signature.id === id ? { ...signature, [field]: value } : signature));
}

/** Moves a default to one signature; a default is never cleared this way. */
export function withDefault(list: readonly MailSignature[], id: string, field: DefaultField): MailSignature[] {
  if (!list.some((signature) => signature.id === id)) return [...list];
  return list.map((signature) => ({ ...signature, [field]: signature.id === id }));
}

/** Deleting never hands a default on: the list may be left without one. */
export function withoutSignature(list: readonly MailSignature[], id: string): MailSignature[] {
  return list.filter((signature) => signature.id !== id);
}

/** The signature open in the editor after the list changed. */
export function reconcileSelection(list: readonly MailSignature[], selectedId: string): string {
  if (selectedId && list.some((signature) => signature.id === selectedId)) return selectedId;
  return list[0]?.id ?? '';
}

/** The id of the signature holding a default, or "". */
export function defaultHolder(list: readonly MailSignature[], field: DefaultField): string {
  return list.find((signature) => signature[field])?.id ?? '';
}

/**
 * The list as it is stored: bodies go through the client's HTML policy, so no script or handler
 * reaches the composer, the cards or another device through the settings record.
 */
export function storedSignatures(list: readonly MailSignature[]): MailSignature[] {
  return list.map((signature) => ({ ...signature, html: sanitizeHtml(signature.html) }));
}

/** What a card previews: the cleaned body, or "" when nothing is left to show. */
export function previewHtml(html: string): string {
  const clean = sanitizeHtml(html);
  return clean.trim() === '' ? '' : clean;
}
