// The address book's records and rules: a contact's shown name, the form and its check, and the
// filter over the loaded list.

export interface MailContact {
  _id: string;
  firstName?: string;
  lastName?: string;
  /** A full name some contacts carry instead of first and last name. */
  name?: string;
  email?: string;
  company?: string;
  phone?: string;
}

export interface ContactForm {
  firstName: string;
  lastName: string;
  email: string;
  company: string;
  phone: string;
}

export const NO_NAME = '(no name)';

export function emptyContactForm(): ContactForm {
  return { firstName: '', lastName: '', email: '', company: '', phone: '' };
}

export function contactShownName(contact: MailContact): string {
  return `${contact.firstName ?? ''} ${contact.lastName ?? ''}`.trim() || contact.name || contact.email || NO_NAME;
}

/** A first or last name, and an address with something, an at sign, something, a dot, something. */
export function isContactFormValid(form: ContactForm): boolean {
  return Boolean(form.firstName.trim() || form.lastName.trim()) && /.+@.+\..+/.test(form.email.trim());
}

/** The contacts whose shown name, address or company holds the text, in any letter case. */
export function filterContacts(contacts: readonly MailContact[], text: string): MailContact[] {
  if (!text) return [...contacts];
  const needle = text.toLowerCase();
  return contacts.filter((contact) =>
    [contactShownName(contact), contact.email ?? '', contact.company ?? ''].some((field) => field.toLowerCase().includes(needle)),
  );
}

/** The form for editing a contact; a contact with only a full name has it split at the first word. */
export function formFromContact(contact: MailContact): ContactForm {
  let firstName = contact.firstName ?? '';
  let lastName = contact.lastName ?? '';
  if (!firstName && !lastName && contact.name) {
    const [first = '', ...rest] = contact.name.trim().split(/\s+/);
    firstName = first;
    lastName = rest.join(' ');
  }
  return { firstName, lastName, email: contact.email ?? '', company: contact.company ?? '', phone: contact.phone ?? '' };
}

/** What the service takes: every field trimmed. */
export function contactRecord(form: ContactForm): ContactForm {
  return {
    firstName: form.firstName.trim(),
    lastName: form.lastName.trim(),
    email: form.email.trim(),
    company: form.company.trim(),
    phone: form.phone.trim(),
  };
}
