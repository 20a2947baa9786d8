// Account addresses: one mailbox however its address was typed.

export function sameAddress(a: string | null | undefined, b: string | null | undefined): boolean {
  return typeof a === 'string' && typeof b === 'string' && a.toLowerCase() === b.toLowerCase();
}

export function localPart(email: string): string {
  const at = email.indexOf('@');
  return at === -1 ? email : email.slice(0, at);
}

/** The part after the first "@", or the empty text. */
export function domainOf(email: string): string {
  const at = email.indexOf('@');
  return at === -1 ? '' : email.slice(at + 1);
}
