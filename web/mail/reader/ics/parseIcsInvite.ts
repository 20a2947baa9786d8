// Reads the few fields of a "text/calendar" attachment that the invitation block needs.
// A tolerant line parser: recurrence rules and alarms are skipped, time-zone definitions are
// read only for the offsets of zones the platform does not know, and malformed content never
// throws.

import { type ZoneDefinition, type ZoneObservance, parseUtcOffset, parseYearlyRule, wallTimeToInstant, zoneOffsets } from './zones';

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

/** Splits the text into logical lines (CR LF, LF or a bare CR ends a line), joining folded continuation lines. */
export function unfoldIcsLines(text: string): string[] {
  const lines: string[] = [];
  for (const line of text.replace(/\r\n?/g, '\n').split('\n')) {
    if (lines.length > 0 && (line.startsWith(' ') || line.startsWith('\t'))) {
      lines[lines.length - 1] += line.slice(1);
    } else {
      lines.push(line);
    }
  }
  return lines;
}

const CR = 13;
const LF = 10;
const SPACE = 32;
const TAB = 9;

/**
 * The text of a calendar file's bytes, its folded lines joined before the UTF-8 decoding:
 * a fold may fall inside a character, whose halves alone would decode as replacement marks.
 */
export function decodeIcsBytes(bytes: Uint8Array): string {
  const joined = new Uint8Array(bytes.length);
  let n = 0;
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b === CR || b === LF) {
      const breakEnd = b === CR && bytes[i + 1] === LF ? i + 2 : i + 1;
      const next = bytes[breakEnd];
      if (next === SPACE || next === TAB) {
        i = breakEnd; // the break and the one blank that marks the fold
        continue;
      }
    }
    joined[n++] = b;
  }
  return new TextDecoder('utf-8').decode(joined.subarray(0, n));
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
        params[piece.slice(0, eq).toUpperCase()] = unquote(piece.slice(eq + 1));
      }
      return { name: name.toUpperCase(), params, value: line.slice(i + 1) };
    }
  }
  return null;
}

/** A parameter value may be written in double quotes (TZID="Europe/Berlin"); the quotes are not part of it. */
function unquote(value: string): string {
  return value.length >= 2 && value.startsWith('"') && value.endsWith('"') ? value.slice(1, -1) : value;
}

/** Undoes TEXT escaping in one pass, so an escaped backslash never starts another escape. */
export function unescapeIcsText(value: string): string {
  return value.replace(/\\([nN,;\\])/g, (_m, ch: string) => (ch === 'n' || ch === 'N' ? '\n' : ch));
}

/** Whether the day exists in that month (no 30 February) and the time on a clock. */
function isCalendarDate(y: number, mo: number, d: number): boolean {
  const probe = new Date(Date.UTC(y, mo - 1, d));
  return probe.getUTCFullYear() === y && probe.getUTCMonth() === mo - 1 && probe.getUTCDate() === d;
}

/** The date or date-time of a value; null for one that names no real day or time. */
export function parseIcsDateTime(value: string): IcsDateTime | null {
  const text = value.trim();
  const date = /^(\d{4})(\d{2})(\d{2})$/.exec(text);
  if (date) {
    if (!isCalendarDate(Number(date[1]), Number(date[2]), Number(date[3]))) return null;
    return { iso: `${date[1]}-${date[2]}-${date[3]}`, isAllDay: true, isUtc: false };
  }
  const dateTime = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$/.exec(text);
  if (dateTime) {
    const [, y, mo, d, h, mi, s, z] = dateTime;
    if (!isCalendarDate(Number(y), Number(mo), Number(d)) || Number(h) > 23 || Number(mi) > 59 || Number(s) > 60) return null;
    return { iso: `${y}-${mo}-${d}T${h}:${mi}:${s}`, isAllDay: false, isUtc: z === 'Z' };
  }
  return { iso: text, isAllDay: false, isUtc: false };
}

const ISO_DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$/;

/**
 * Turns an ISO wall time into an instant: UTC, in a named zone (the platform's, else the
 * file's own definition from `zones`, else a known Windows name), or else in the device's zone.
 */
export function icsLocalToDate(iso: string, isUtc: boolean, zone?: string | null, zones?: ReadonlyMap<string, ZoneDefinition>): Date | null {
  const match = ISO_DATE_TIME.exec(iso);
  if (!match) {
    const parsed = Date.parse(iso);
    return Number.isNaN(parsed) ? null : new Date(parsed);
  }
  const [y, mo, d, h, mi, s] = match.slice(1).map(Number);
  if (!isCalendarDate(y, mo, d) || h > 23 || mi > 59 || s > 60) return null;
  const wall = Date.UTC(y, mo - 1, d, h, mi, s);
  if (isUtc) return new Date(wall);
  const offsets = zone ? zoneOffsets(zone, zones) : null;
  if (offsets) {
    const instant = wallTimeToInstant(wall, offsets);
    return instant === null ? null : new Date(instant);
  }
  const local = new Date(y, mo - 1, d, h, mi, s);
  return Number.isNaN(local.getTime()) ? null : local;
}

/** An iCalendar DURATION (P1DT2H, -PT15M, P2W) in nominal days and exact milliseconds; null when unreadable. */
export function parseIcsDuration(value: string): { days: number; ms: number } | null {
  const match = /^([+-])?P(?:(\d+)W|(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?)$/i.exec(value.trim());
  if (!match || /^[+-]?PT?$/i.test(value.trim())) return null;
  const [, sign, weeks, days, hours, minutes, seconds] = match;
  const direction = sign === '-' ? -1 : 1;
  const n = (text: string | undefined) => Number(text ?? 0);
  return {
    days: direction * (n(weeks) * 7 + n(days)),
    ms: direction * ((n(hours) * 3600 + n(minutes) * 60 + n(seconds)) * 1000),
  };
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
  /** The zones named on DTSTART and DTEND, and whether DTEND is UTC: instants are worked out once the file's zones are read. */
  startZone?: string;
  endZone?: string;
  endUtc?: boolean;
  duration?: { days: number; ms: number } | null;
}

const newEvent = (): ParsedEvent => ({ fields: {}, attendees: [], isRecurrenceException: false });

/** The ISO wall time (or date) that lies `days` nominal days and `ms` after another. */
function shiftWallTime(iso: string, days: number, ms: number): string {
  const [date, time] = iso.split('T');
  const [y, mo, d] = date.split('-').map(Number);
  const [h, mi, s] = (time ?? '00:00:00').split(':').map(Number);
  const shifted = new Date(Date.UTC(y, mo - 1, d + days, h, mi, s) + ms).toISOString();
  return time === undefined ? shifted.slice(0, 10) : shifted.slice(0, 19);
}

/** The event's instants, from its wall times and zones; an end given as a duration becomes a DTEND. */
function settleTimes(event: ParsedEvent, zones: ReadonlyMap<string, ZoneDefinition>): void {
  const { fields } = event;
  if (fields.start !== undefined) {
    fields.startsAt = fields.start === null || fields.isAllDay ? null : icsLocalToDate(fields.start, fields.isUtc ?? false, event.startZone, zones);
  }
  if (fields.end === undefined && event.duration && fields.start) {
    // Days are on the calendar (a day may have 23 hours), hours, minutes and seconds are exact.
    const { days, ms } = event.duration;
    fields.end = shiftWallTime(fields.start, days, fields.isAllDay ? 0 : ms);
    if (fields.isAllDay) fields.endsAt = null;
    else {
      const dayShifted = icsLocalToDate(shiftWallTime(fields.start, days, 0), fields.isUtc ?? false, event.startZone, zones);
      fields.endsAt = dayShifted ? new Date(dayShifted.getTime() + ms) : null;
    }
    return;
  }
  if (fields.end !== undefined) {
    const allDayEnd = fields.end !== null && /^\d{4}-\d{2}-\d{2}$/.test(fields.end);
    fields.endsAt = fields.end === null || allDayEnd ? null : icsLocalToDate(fields.end, event.endUtc ?? false, event.endZone ?? fields.tzid, zones);
  }
}

/** Reads the VTIMEZONE blocks of the file: each zone's observances with their offsets and yearly rules. */
class ZoneReader {
  readonly zones = new Map<string, ZoneDefinition>();
  private zone: ZoneDefinition | null = null;
  private observance: Partial<ZoneObservance> & { rule?: string } | null = null;

  /** Takes a line outside the events; false when it is not part of a time-zone definition. */
  take(line: IcsLine, value: string): boolean {
    if (line.name === 'BEGIN' && value === 'VTIMEZONE') this.zone = { tzid: '', observances: [] };
    else if (!this.zone) return false;
    else if (line.name === 'BEGIN' && (value === 'STANDARD' || value === 'DAYLIGHT')) this.observance = {};
    else if (line.name === 'END' && this.observance) this.closeObservance();
    else if (line.name === 'END' && value === 'VTIMEZONE') {
      if (this.zone.tzid) this.zones.set(this.zone.tzid, this.zone);
      this.zone = null;
    } else if (line.name === 'TZID' && !this.observance) this.zone.tzid = line.value.trim();
    else if (this.observance) this.readObservance(line);
    return true;
  }

  private readObservance(line: IcsLine): void {
    const observance = this.observance!;
    if (line.name === 'DTSTART') {
      const dt = parseIcsDateTime(line.value);
      if (dt && !dt.isAllDay) observance.start = Date.parse(`${dt.iso}Z`);
    } else if (line.name === 'TZOFFSETFROM') observance.offsetFrom = parseUtcOffset(line.value) ?? undefined;
    else if (line.name === 'TZOFFSETTO') observance.offsetTo = parseUtcOffset(line.value) ?? undefined;
    else if (line.name === 'RRULE') observance.rule = line.value;
  }

  private closeObservance(): void {
    const { start, offsetFrom, offsetTo, rule } = this.observance!;
    this.observance = null;
    if (offsetTo === undefined) return;
    this.zone!.observances.push({
      start: start ?? 0,
      offsetFrom: offsetFrom ?? offsetTo,
      offsetTo,
      yearly: rule ? parseYearlyRule(rule) : null,
    });
  }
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
      fields.start = dt?.iso ?? null;
      fields.isAllDay = dt?.isAllDay ?? false;
      fields.isUtc = dt?.isUtc ?? false;
      if (line.params.TZID !== undefined) fields.tzid = line.params.TZID;
      event.startZone = line.params.TZID;
      break;
    }
    case 'DTEND': {
      const dt = parseIcsDateTime(line.value);
      fields.end = dt?.iso ?? null;
      event.endUtc = dt?.isUtc ?? false;
      event.endZone = line.params.TZID;
      break;
    }
    case 'DURATION':
      event.duration = parseIcsDuration(line.value);
      break;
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
  const zoneReader = new ZoneReader();
  const events: ParsedEvent[] = [];
  let current: ParsedEvent | null = null;
  let depth = 0;

  for (const raw of unfoldIcsLines(text)) {
    const line = parseIcsLine(raw);
    if (!line) continue;
    const value = line.value.trim().toUpperCase();
    if (!current && zoneReader.take(line, value)) continue;
    if (line.name === 'BEGIN') {
      if (current) depth++;
      else if (value === 'VEVENT') current = newEvent();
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
    settleTimes(event, zoneReader.zones);
    Object.assign(invite, event.fields);
    invite.attendees.push(...event.attendees);
  }
  return invite;
}
