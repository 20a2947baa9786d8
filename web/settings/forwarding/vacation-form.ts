// The away reply: the form works on calendar days, the service on UTC date-times. The first
// day starts at midnight and the last day ends at its final second, so both days are covered.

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

export function formFromVacation(reply: VacationReply | null | undefined): VacationForm {
  const vacation = reply?.vacation ?? {};
  return {
    enabled: Boolean(vacation.isEnabled),
    fromDate: (vacation.fromDate ?? '').slice(0, 10),
    toDate: (vacation.toDate ?? '').slice(0, 10),
    subject: vacation.subject ?? '',
    htmlBody: vacation.htmlBody ?? '',
    textBody: vacation.textBody ?? '',
    onlyContacts: Boolean(reply?.contactsOnly),
    onlyDomain: Boolean(reply?.orgOnly),
  };
}

/** A day as the service's date-time; a value that already carries a time is sent as it is. */
export function dayToDateTime(day: string, time: 'T00:00:00Z' | 'T23:59:59Z'): string | null {
  if (!day) return null;
  return day.includes('T') ? day : `${day}${time}`;
}

/** The plain text of an HTML body: tags become blanks, white space runs collapse to one blank. */
export function htmlToPlainText(html: string): string {
  return html
    .replace(/<[^>]*>/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

export function vacationBody(form: VacationForm): VacationBody {
  const htmlBody = form.htmlBody ?? '';
  return {
    isEnabled: form.enabled,
    fromDate: dayToDateTime(form.fromDate, 'T00:00:00Z'),
    toDate: dayToDateTime(form.toDate, 'T23:59:59Z'),
    subject: form.subject ?? '',
    htmlBody,
    textBody: form.textBody || htmlToPlainText(htmlBody),
    contactsOnly: form.onlyContacts,
    orgOnly: form.onlyDomain,
  };
}
