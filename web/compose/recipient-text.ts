// Typed and pasted recipient text: split into pieces, each piece read as "Name <address>",
// "Name (address)" or a bare address, and the label a chip shows.
import { isValidEmail, type MailRecipient } from '@/data/addresses';

/** Looks up the name a recently seen address is known by. */
export type KnownName = (email: string) => string | undefined;

const BRACKETED = /^(.*)<([^<>]*)>$/s;
const PARENTHESISED = /^(.*)\(([^()]*)\)$/s;

/**
 * Pieces between commas and semicolons, trimmed, empty ones dropped. A comma inside a quoted
 * name ("Lindqvist, Mira" <mira@…>) belongs to the name; with an unmatched quote every comma splits.
 */
export function splitRecipientText(text: string): string[] {
  const quotesBalanced = (text.match(/"/g)?.length ?? 0) % 2 === 0;
  const pieces: string[] = [];
  let piece = '';
  let quoted = false;
  for (const char of text) {
    if (char === '"' && quotesBalanced) quoted = !quoted;
    if (!quoted && (char === ',' || char === ';')) {
      pieces.push(piece);
      piece = '';
    } else {
      piece += char;
    }
  }
  pieces.push(piece);
  return pieces.map((entry) => entry.trim()).filter((entry) => entry !== '');
}

function cleanName(raw: string): string {
  let name = raw.trim();
  if (name.length >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.slice(1, -1).trim();
  return name;
}

/**
 * One piece as a recipient, the address lower-cased. Null unless the address is a single
 * address; brackets, quotes and separators never pass as part of one.
 */
export function parseRecipientPiece(piece: string, knownName?: KnownName): MailRecipient | null {
  const trimmed = piece.trim();
  const named = BRACKETED.exec(trimmed) ?? PARENTHESISED.exec(trimmed);
  if (named) {
    const email = named[2].trim().toLowerCase();
    if (!isValidEmail(email)) return null;
    const name = cleanName(named[1]) || knownName?.(email);
    return name ? { email, name } : { email };
  }
  const email = trimmed.toLowerCase();
  if (!isValidEmail(email)) return null;
  const name = knownName?.(email);
  return name ? { email, name } : { email };
}

export interface CommitResult {
  /** The chips after the commit. */
  chips: MailRecipient[];
  /** The pieces that are no address, joined again: they stay in the field for the user to mend. */
  text: string;
}

const sameAddress = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export function hasAddress(chips: readonly MailRecipient[], email: string): boolean {
  return chips.some((chip) => sameAddress(chip.email, email));
}

/**
 * Every valid piece of the text becomes a chip (unless its address is chosen already); the
 * pieces that are no address stay as text, so nothing typed or pasted is dropped unseen.
 */
export function commitRecipientText(text: string, chips: readonly MailRecipient[], knownName?: KnownName): CommitResult {
  const next = [...chips];
  const rest: string[] = [];
  for (const piece of splitRecipientText(text)) {
    const recipient = parseRecipientPiece(piece, knownName);
    if (!recipient) rest.push(piece);
    else if (!hasAddress(next, recipient.email)) next.push(recipient);
  }
  return { chips: next, text: rest.join(', ') };
}

/** Whether a quote is still open in the text: a separator typed now belongs to the name. */
export function insideQuotedName(text: string): boolean {
  return (text.match(/"/g)?.length ?? 0) % 2 === 1;
}

/** "Name (address)", or the address alone. */
export function recipientLabel(recipient: MailRecipient): string {
  return recipient.name ? `${recipient.name} (${recipient.email})` : recipient.email;
}

/** Whether two lists hold the same recipients, entry by entry, in address and name. */
export function sameRecipients(a: readonly MailRecipient[], b: readonly MailRecipient[]): boolean {
  return a.length === b.length && a.every((entry, i) => entry.email === b[i].email && (entry.name ?? '') === (b[i].name ?? ''));
}
