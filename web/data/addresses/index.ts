// The address form of every recipient field: "Name" <address> or a bare address.

/** One recipient chip, or one parsed address. */
export interface MailRecipient {
  email: string;
  name?: string;
}

// Anything but white space, the at sign, angle brackets, double quotes, commas and semicolons.
const PART = String.raw`[^\s@<>",;]+`;
const WHOLE_ADDRESS = new RegExp(`^${PART}@${PART}\\.${PART}$`);
const ADDRESS_INSIDE = new RegExp(`${PART}@${PART}\\.${PART}`);
const TRAILING_BRACKETED = /<([^<>]*)>\s*$/;

export function isValidEmail(text: string): boolean {
  return WHOLE_ADDRESS.test(text);
}

function stripOuterQuotes(text: string): string {
  let result = text;
  if (result.startsWith('"')) result = result.slice(1);
  if (result.endsWith('"')) result = result.slice(0, -1);
  return result;
}

function recipient(email: string, name: string): MailRecipient {
  return name ? { name, email } : { email };
}

/** Reads one typed or pasted address; addresses keep their case. */
export function parseAddress(text: string): MailRecipient | null {
  const trimmed = text.trim();
  if (!trimmed) return null;

  const bracketed = TRAILING_BRACKETED.exec(trimmed);
  if (bracketed) {
    const email = bracketed[1].trim();
    if (isValidEmail(email)) {
      const name = stripOuterQuotes(trimmed.slice(0, bracketed.index).trim()).trim();
      return recipient(email, name);
    }
  }

  const unquoted = stripOuterQuotes(trimmed).trim();
  if (isValidEmail(unquoted)) return { email: unquoted };

  const inside = ADDRESS_INSIDE.exec(trimmed);
  if (inside && isValidEmail(inside[0])) {
    const name = trimmed.slice(0, inside.index).replace(/["<>]/g, '').trim();
    return recipient(inside[0], name);
  }
  return null;
}

/** "Name" <address>, the name's own double quotes written as single ones; else the bare address. */
export function formatAddress(recipient: MailRecipient): string {
  if (!recipient.name) return recipient.email;
  return `"${recipient.name.replace(/"/g, "'")}" <${recipient.email}>`;
}

export function formatAddressList(recipients: readonly MailRecipient[]): string {
  return recipients.map(formatAddress).join(', ');
}
