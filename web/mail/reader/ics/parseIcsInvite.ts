// Reads the few fields of a "text/calendar" attachment that the invitation block needs.
// A tolerant line parser: recurrence rules, time-zone definitions and alarms are skipped,
// and malformed content never throws.

export interface CalendarInvitePerson {
  email: string;
  name: string;
}

export interface CalendarInviteAttendee extends CalendarInvitePerson {
  role: string;
  partstat: string;
  rsvp: boolean;
}

export interface CalendarInvite {
  method: string | null;
  uid: string;
  summary: string;
  description: string;
  location: string;
  start: string | null;
  end: string | null;
  startsAt: Date | null;
  endsAt: Date | null;
  isUtc: boolean;
  isAllDay: boolean;
  tzid: string | null;
  organizer: CalendarInvitePerson | null;
  attendees: CalendarInviteAttendee[];
  sequence: number;
  raw: string;
}

export interface IcsLine {
  name: string;
  params: Record<string, string>;
  value: string;
}

export interface IcsDateTime {
  iso: string;
  isAllDay: boolean;
  isUtc: boolean;
}

/** Splits the text into logical lines, joining folded continuation lines. */
export function unfoldIcsLines(text: string): string[] {
  const lines: string[] = [];
  for (const line of text.replace(/\r\n/g, '\n').split('\n')) {
    if (lines.length > 0 && (line.startsWith(' ') || line.startsWith('\t'))) {
      lines[lines.length - 1] += line.slice(1);
    } else {
      lines.push(line);
    }
  }
  return lines;
}

/**
 * Splits a content line into name, parameters and value. Colons and semicolons inside a
 * double-quoted parameter value (SENT-BY="mailto:…") belong to that value.
 */
export function parseIcsLine(line: string): IcsLine | null {
  const pieces: string[] = [];
  let pieceStart = 0;
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (ch === '"') {
      quoted = !quoted;
    } else if (!quoted && ch === ';') {
      pieces.push(line.slice(pieceStart, i));
      pieceStart = i + 1;
    } else if (!quoted && ch === ':') {
      pieces.push(line.slice(pieceStart, i));
      const [name, ...paramPieces] = pieces;
      const params: Record<string, string> = {};
      for (const piece of paramPieces) {
        const eq = piece.indexOf('=');
        if (eq < 0) continue;
        params[piece.slice(0, eq).toUpperCase()] = piece.slice(eq + 1);
      }
      return { name: name.toUpperCase(), params, value: line.slice(i + 1) };
    }
  }
  return null;
}

/** Undoes TEXT escaping in one pass, so an escaped backslash never starts another escape. */
export function unescapeIcsText(value: string): string {
  return value.replace(/\\([nN,;\\])/g, (_m, ch: string) => (ch === 'n' || ch === 'N' ? '\n' : ch));
}

export function parseIcsDateTime(value: string): IcsDateTime {
  const text = value.trim();
  const date = /^(\d{4})(\d{2})(\d{2})$/.exec(text);
  if (date) return { iso: `${date[1]}-${date[2]}-${date[3]}`, isAllDay: true, isUtc: false };
  const dateTime = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$/.exec(text);
  if (dateTime) {
    const [, y, mo, d, h, mi, s, z] = dateTime;
    return { iso: `${y}-${mo}-${d}T${h}:${mi}:${s}`, isAllDay: false, isUtc: z === 'Z' };
  }
  return { iso: text, isAllDay: false, isUtc: false };
}

const ISO_DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/;
const zoneFormatters = new Map<string, Intl.DateTimeFormat | null>();

function zoneFormatter(zone: string): Intl.DateTimeFormat | null {
  if (!zoneFormatters.has(zone)) {
    let formatter: Intl.DateTimeFormat | null = null;
    try {
      formatter = new Intl.DateTimeFormat('en-US', {
        timeZone: zone,
        hourCycle: 'h23',
        year: 'numeric',
        month: '2-digit',
        day: '2-digit',
        hour: '2-digit',
        minute: '2-digit',
        second: '2-digit',
      });
    } catch {
      formatter = null; // a zone the platform does not know
    }
    zoneFormatters.set(zone, formatter);
  }
  return zoneFormatters.get(zone) ?? null;
}

/** Offset of the zone at instant t: its wall time read as UTC, minus t. */
function zoneOffset(formatter: Intl.DateTimeFormat, t: number): number {
  const parts: Record<string, number> = {};
  for (const part of formatter.formatToParts(new Date(t))) {
    if (part.type !== 'literal') parts[part.type] = Number(part.value);
  }
  const wall = Date.UTC(parts.year, parts.month - 1, parts.day, parts.hour % 24, parts.minute, parts.second);
  return wall - Math.floor(t / 1000) * 1000;
}

/** Turns an ISO wall time (UTC, in a named zone, or else in the device's zone) into an instant. */
export function icsLocalToDate(iso: string, isUtc: boolean, zone?: string | null): Date | null {
  const match = ISO_DATE_TIME.exec(iso);
  if (!match) {
    const parsed = Date.parse(iso);
    return Number.isNaN(parsed) ? null : new Date(parsed);
  }
  const [y, mo, d, h, mi, s] = match.slice(1).map(Number);
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return null;
  const wall = Date.UTC(y, mo - 1, d, h, mi, s);
  if (isUtc) return new Date(wall);
  const formatter = zone ? zoneFormatter(zone) : null;
  if (formatter) {
    // The second pass settles wall times near a daylight-saving change.
    let instant = wall - zoneOffset(formatter, wall);
    instant = wall - zoneOffset(formatter, instant);
    return new Date(instant);
  }
  const local = new Date(y, mo - 1, d, h, mi, s);
  return Number.isNaN(local.getTime()) ? null : local;
}

function emailOf(value: string): string {
  return value.trim().replace(/^mailto:/i, '').trim();
}

function nameOf(cn: string | undefined): string {
  if (!cn) return '';
  return cn.length >= 2 && cn.startsWith('"') && cn.endsWith('"') ? cn.slice(1, -1) : cn;
}

type EventFields = Partial<Omit<CalendarInvite, 'method' | 'raw' | 'attendees'>>;

interface ParsedEvent {
  fields: EventFields;
  attendees: CalendarInviteAttendee[];
  isRecurrenceException: boolean;
}

function readEventProperty(event: ParsedEvent, line: IcsLine): void {
  const { fields } = event;
  switch (line.name) {
    case 'UID':
      fields.uid = line.value.trim();
      break;
    case 'SUMMARY':
      fields.summary = unescapeIcsText(line.value);
      break;
    case 'DESCRIPTION':
      fields.description = unescapeIcsText(line.value);
      break;
    case 'LOCATION':
      fields.location = unescapeIcsText(line.value);
      break;
    case 'SEQUENCE': {
      const n = Number(line.value.trim());
      fields.sequence = line.value.trim() !== '' && Number.isFinite(n) ? n : 0;
      break;
    }
    case 'RECURRENCE-ID':
      event.isRecurrenceException = true;
      break;
    case 'DTSTART': {
      const dt = parseIcsDateTime(line.value);
      fields.start = dt.iso;
      fields.isAllDay = dt.isAllDay;
      fields.isUtc = dt.isUtc;
      if (line.params.TZID !== undefined) fields.tzid = line.params.TZID;
      fields.startsAt = dt.isAllDay ? null : icsLocalToDate(dt.iso, dt.isUtc, line.params.TZID);
      break;
    }
    case 'DTEND': {
      const dt = parseIcsDateTime(line.value);
      fields.end = dt.iso;
      fields.endsAt = dt.isAllDay ? null : icsLocalToDate(dt.iso, dt.isUtc, line.params.TZID ?? fields.tzid);
      break;
    }
    case 'ORGANIZER':
      fields.organizer = { email: emailOf(line.value), name: nameOf(line.params.CN) };
      break;
    case 'ATTENDEE':
      event.attendees.push({
        email: emailOf(line.value),
        name: nameOf(line.params.CN),
        role: line.params.ROLE ?? 'REQ-PARTICIPANT',
        partstat: line.params.PARTSTAT ?? 'NEEDS-ACTION',
        rsvp: (line.params.RSVP ?? '').toUpperCase() === 'TRUE',
      });
      break;
  }
}

/**
 * The invitation of a calendar object, or null when the text holds no calendar or no event.
 * Recurrence exceptions (events with a RECURRENCE-ID) describe single instances and are
 * used only when the object carries no main event.
 */
export function parseIcsInvite(text: string): CalendarInvite | null {
  if (!text || !/BEGIN:VCALENDAR/i.test(text)) return null;
  let method: string | null = null;
  const events: ParsedEvent[] = [];
  let current: ParsedEvent | null = null;
  let depth = 0;

  for (const raw of unfoldIcsLines(text)) {
    const line = parseIcsLine(raw);
    if (!line) continue;
    const value = line.value.trim().toUpperCase();
    if (line.name === 'BEGIN') {
      if (current) depth++;
      else if (value === 'VEVENT') current = { fields: {}, attendees: [], isRecurrenceException: false };
      continue;
    }
    if (line.name === 'END') {
      if (current && depth > 0) depth--;
      else if (current && value === 'VEVENT') {
        events.push(current);
        current = null;
      }
      continue;
    }
    if (!current) {
      if (line.name === 'METHOD') method = line.value.trim().toUpperCase();
    } else if (depth === 0) {
      readEventProperty(current, line);
    }
  }
  if (current) events.push(current); // an unterminated event still counts

  const mainEvents = events.filter((e) => !e.isRecurrenceException);
  const chosen = mainEvents.length > 0 ? mainEvents : events.slice(0, 1);
  if (chosen.length === 0) return null;

  const invite: CalendarInvite = {
    method,
    uid: '',
    summary: '',
    description: '',
    location: '',
    start: null,
    end: null,
    startsAt: null,
    endsAt: null,
    isUtc: false,
    isAllDay: false,
    tzid: null,
    organizer: null,
    attendees: [],
    sequence: 0,
    raw: text,
  };
  for (const event of chosen) {
    Object.assign(invite, event.fields);
    invite.attendees.push(...event.attendees);
  }
  return invite;
}
