// The event editor's draft: made for a new or an existing event, checked, and turned into what
// the service takes.
import {
  addDays, addMinutes, dateKey, daysBetween, isoDurationMinutes, localDateTimeText, nextFullHour,
  parseDateKey, parseEventStart,
} from './calendar-dates';
import { isAllDayLike } from './calendar-placement';
import type { CalendarDraft, CalendarEvent, CalendarEventInput, MailCalendar } from './calendar-types';
import { t } from '@/i18n';

export function draftForNewEvent(calendars: readonly MailCalendar[], now: Date, start?: Date): CalendarDraft {
  const from = start ?? nextFullHour(now);
  return {
    id: '',
    calendarId: calendars[0]?.id ?? '',
    title: '',
    description: '',
    isAllDay: false,
    startDateTime: localDateTimeText(from),
    endDateTime: localDateTimeText(addMinutes(from, 60)),
    startDate: dateKey(from),
    endDate: dateKey(from),
    location: '',
    participantsInput: '',
    sendInvites: true,
  };
}

export function draftForEvent(event: CalendarEvent, now: Date): CalendarDraft {
  const allDay = isAllDayLike(event);
  const start = (event.start && parseEventStart(event.start)) || now;
  const minutes = isoDurationMinutes(event.duration) || (event.isAllDay ? 1440 : 60);
  // All-day ends are counted in calendar days, so a day of 23 or 25 hours still ends at midnight.
  const end = allDay ? addDays(start, Math.max(1, Math.ceil(minutes / 1440))) : addMinutes(start, minutes);
  const lastDay = addDays(end, -1);
  return {
    id: event.id ?? '',
    calendarId: event.calendarId ?? '',
    title: event.title ?? '',
    description: event.description ?? '',
    isAllDay: Boolean(event.isAllDay),
    startDateTime: localDateTimeText(start),
    endDateTime: localDateTimeText(end),
    startDate: dateKey(start),
    endDate: dateKey(lastDay > start ? lastDay : start),
    location: event.location ?? '',
    participantsInput: (event.participants ?? []).map((guest) => guest.email).join(', '),
    sendInvites: false,
  };
}

/** Guests split at commas, semicolons and white space; only parts with an at sign are kept. */
export function splitGuests(text: string): { email: string }[] {
  return text
    .split(/[,;\s]+/)
    .map((part) => part.trim())
    .filter((part) => part.includes('@'))
    .map((email) => ({ email }));
}

/** A local "yyyy-mm-ddThh:mm" field value; null when blank or unreadable. */
function readDateTime(text: string): Date | null {
  return text ? parseEventStart(text.length === 16 ? `${text}:00` : text) : null;
}

export function buildCalendarEventInput(draft: CalendarDraft, now: Date, timeZone: string | null): CalendarEventInput {
  const participants = splitGuests(draft.participantsInput);
  let start: string;
  let durationMinutes: number;
  if (draft.isAllDay) {
    const firstDay = parseDateKey(draft.startDate) ?? parseDateKey(dateKey(now))!;
    const lastDay = parseDateKey(draft.endDate) ?? firstDay;
    start = `${dateKey(firstDay)}T00:00:00`;
    durationMinutes = Math.max(1, daysBetween(firstDay, lastDay) + 1) * 1440;
  } else {
    const from = readDateTime(draft.startDateTime) ?? now;
    const to = readDateTime(draft.endDateTime) ?? addMinutes(from, 60);
    start = `${localDateTimeText(from)}:00`;
    durationMinutes = Math.max(15, Math.round((to.getTime() - from.getTime()) / 60_000));
  }
  return {
    title: draft.title,
    description: draft.description,
    start,
    durationMinutes,
    isAllDay: draft.isAllDay,
    timeZone,
    location: draft.location,
    participants,
    sendInvites: draft.sendInvites && participants.length > 0,
  };
}

/** The error line's text for a draft that cannot be sent; null when it can. */
export function draftProblem(draft: CalendarDraft): string | null {
  if (!draft.calendarId) return t('calendar.pickCalendar');
  if (!draft.title.trim()) return t('calendar.titleRequired');
  return null;
}

/** The browser's IANA zone, else null. */
export function browserTimeZone(): string | null {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || null;
  } catch {
    return null;
  }
}
