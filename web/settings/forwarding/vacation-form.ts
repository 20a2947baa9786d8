// The away reply: the form works on the user's calendar days, the service on UTC date-times.
// The first day starts at the user's midnight and the last day ends at its final second there,
// so both days are covered wherever the user lives.

export interface VacationForm {
  enabled: boolean;
  /** "YYYY-MM-DD", or empty. */
  fromDate: string;
  toDate: string;
  subject: string;
  htmlBody: string;
  textBody: string;
  onlyContacts: boolean;
  onlyDomain: boolean;
}

export interface VacationReply {
  vacation?: {
    isEnabled?: boolean;
    fromDate?: string | null;
    toDate?: string | null;
    subject?: string | null;
    htmlBody?: string | null;
    textBody?: string | null;
  } | null;
  contactsOnly?: boolean;
  orgOnly?: boolean;
}

export interface VacationBody {
  isEnabled: boolean;
  fromDate: string | null;
  toDate: string | null;
  subject: string;
  htmlBody: string;
  textBody: string;
  contactsOnly: boolean;
  orgOnly: boolean;
}

export function emptyVacationForm(): VacationForm {
  return { enabled: false, fromDate: '', toDate: '', subject: '', htmlBody: '', textBody: '', onlyContacts: false, onlyDomain: false };
}

/** The calendar day, in the user's time zone, of a stored date-time (a bare day stays as it is). */
export function localDay(value: string | null | undefined): string {
  if (!value) return '';
  if (!value.includes('T')) return value.slice(0, 10);
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return value.slice(0, 10);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

export function formFromVacation(reply: VacationReply | null | undefined): VacationForm {
  const vacation = reply?.vacation ?? {};
  return {
    enabled: Boolean(vacation.isEnabled),
    fromDate: localDay(vacation.fromDate),
    toDate: localDay(vacation.toDate),
    subject: vacation.subject ?? '',
    htmlBody: vacation.htmlBody ?? '',
    textBody: vacation.textBody ?? '',
    onlyContacts: Boolean(reply?.contactsOnly),
    onlyDomain: Boolean(reply?.orgOnly),
  };
}

/**
 * A calendar day as the service's UTC date-time: its first moment ("start") or its last second
 * ("end") on the user's clock. A value that already carries a time is sent as it is.
 */
export function dayToDateTime(day: string, edge: 'start' | 'end'): string | null {
  if (!day) return null;
  if (day.includes('T')) return day;
  const [year, month, date] = day.split('-').map(Number);
  const moment = edge === 'start' ? new Date(year, month - 1, date, 0, 0, 0) : new Date(year, month - 1, date, 23, 59, 59);
  return Number.isNaN(moment.getTime()) ? null : moment.toISOString();
}

const BLOCK_ELEMENTS = new Set(['P', 'DIV', 'LI', 'UL', 'OL', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'BLOCKQUOTE', 'PRE', 'TR', 'TABLE']);
const SKIPPED_ELEMENTS = new Set(['SCRIPT', 'STYLE', 'TEMPLATE']);

/**
 * The plain text of an HTML body, read from the parsed document so that character references
 * come out as the characters they stand for: one line per paragraph or line break, blanks
 * inside a line collapsed.
 */
export function htmlToPlainText(html: string): string {
  if (!html) return '';
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  let text = '';
  const lineBreak = () => {
    text = text.replace(/ +$/, '');
    if (text !== '' && !text.endsWith('\n')) text += '\n';
  };
  const walk = (node: Node) => {
    for (const child of Array.from(node.childNodes)) {
      // Line breaks in the markup are blanks, as a browser shows them.
      if (child.nodeType === Node.TEXT_NODE) text += (child.textContent ?? '').replace(/\s+/g, ' ');
      else if (child.nodeName === 'BR') text += '\n';
      else if (child.nodeType === Node.ELEMENT_NODE && !SKIPPED_ELEMENTS.has(child.nodeName)) {
        const block = BLOCK_ELEMENTS.has(child.nodeName);
        if (block) lineBreak();
        walk(child);
        if (block) lineBreak();
      }
    }
  };
  walk(body);
  return text
    .split('\n')
    .map((line) => line.trim())
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

/** The date-times the service holds, as loaded: what an untouched day is sent back as. */
export interface StoredVacationDates {
  fromDate?: string | null;
  toDate?: string | null;
}

export function storedVacationDates(reply: VacationReply | null | undefined): StoredVacationDates {
  return { fromDate: reply?.vacation?.fromDate ?? null, toDate: reply?.vacation?.toDate ?? null };
}

/**
 * A day of the form as the service's date-time. A day the user left as loaded goes back as the
 * stored date-time: worked out again on another clock it would move by the zones' difference.
 */
function dateTimeOf(day: string, stored: string | null | undefined, edge: 'start' | 'end'): string | null {
  if (stored && day && day === localDay(stored)) return stored;
  return dayToDateTime(day, edge);
}

export function vacationBody(form: VacationForm, stored: StoredVacationDates = {}): VacationBody {
  const htmlBody = form.htmlBody ?? '';
  return {
    isEnabled: form.enabled,
    fromDate: dateTimeOf(form.fromDate, stored.fromDate, 'start'),
    toDate: dateTimeOf(form.toDate, stored.toDate, 'end'),
    subject: form.subject ?? '',
    htmlBody,
    textBody: form.textBody || htmlToPlainText(htmlBody),
    contactsOnly: form.onlyContacts,
    orgOnly: form.onlyDomain,
  };
}
