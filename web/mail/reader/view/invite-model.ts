// What an invitation block shows and what its RSVP and calendar addition send.
import { t } from '@/i18n';
import { platformZoneName, type CalendarInvite } from '@/mail/reader/ics';

export type InviteKindKey = 'invite.invitation' | 'invite.reply' | 'invite.cancelled' | 'invite.counter' | 'invite.generic';

/**
 * Whether the invitation asks for an answer: a cancellation or an attendee's reply does not,
 * and accepting either would answer the organizer and add an event that is not happening.
 */
export function inviteAnswerable(method: string | null): boolean {
  const kind = (method ?? '').toUpperCase();
  return kind !== 'CANCEL' && kind !== 'REPLY';
}

export function inviteKindKey(method: string | null): InviteKindKey {
  switch ((method ?? '').toUpperCase()) {
    case 'REQUEST':
      return 'invite.invitation';
    case 'REPLY':
      return 'invite.reply';
    case 'CANCEL':
      return 'invite.cancelled';
    case 'COUNTER':
      return 'invite.counter';
    default:
      return 'invite.generic';
  }
}

/** A local date-time text (a date alone at 00:00) read as local time. */
function readLocal(text: string | null): Date | null {
  if (!text) return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2}))?)?/.exec(text);
  if (!match) return null;
  const [, y, mo, d, h = '0', mi = '0', s = '0'] = match;
  return new Date(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s));
}

export function inviteStart(invite: CalendarInvite): Date | null {
  return invite.startsAt ?? readLocal(invite.start);
}

export function inviteEnd(invite: CalendarInvite): Date | null {
  return invite.endsAt ?? readLocal(invite.end);
}

const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

export function inviteTimeLine(invite: CalendarInvite, allDayText: string): string {
  const start = inviteStart(invite);
  if (!start) return '';
  const date = start.toLocaleDateString(undefined, { weekday: 'short', month: 'short', day: 'numeric', year: 'numeric' });
  if (invite.isAllDay) return `${date} · ${allDayText}`;
  const time = (value: Date) => value.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
  const end = inviteEnd(invite);
  if (!end) return `${date} · ${time(start)}`;
  if (sameDay(start, end)) return `${date} · ${time(start)} – ${time(end)}`;
  return `${date} · ${time(start)} → ${end.toLocaleDateString()}`;
}

/** The invitation's start as sent, else now in ISO form cut to 19 characters. */
export function inviteStartText(invite: CalendarInvite, now: Date = new Date()): string {
  return invite.start ?? now.toISOString().slice(0, 19);
}

export function inviteDurationMinutes(invite: CalendarInvite): number {
  if (invite.isAllDay) {
    const start = readLocal(invite.start);
    const end = readLocal(invite.end ?? invite.start);
    const days = start && end ? Math.round((end.getTime() - start.getTime()) / 86_400_000) : 0;
    return Math.max(1, days || 1) * 1440;
  }
  const start = invite.startsAt ?? readLocal(invite.start);
  const end = invite.endsAt ?? readLocal(invite.end);
  const minutes = start && end ? Math.round((end.getTime() - start.getTime()) / 60_000) : Number.NaN;
  return Math.max(15, Number.isNaN(minutes) || minutes === 0 ? 60 : minutes);
}

export type Partstat = 'ACCEPTED' | 'TENTATIVE' | 'DECLINED';


/**
 * The start, end and zone as the service is told them: the file's wall times in a zone the
 * platform knows (a Windows name by the zone it stands for); a zone known only from the file's
 * own definition is sent as the UTC instants it gave.
 */
function sentTimes(invite: CalendarInvite, now: Date, deviceZone: string | null) {
  const start = inviteStartText(invite, now);
  const end = invite.end ?? undefined;
  if (!invite.tzid) return { start, end, timeZone: invite.isUtc ? 'Etc/UTC' : deviceZone };
  const zone = platformZoneName(invite.tzid);
  if (zone || invite.isAllDay) return { start, end, timeZone: zone ?? invite.tzid };
  if (!invite.startsAt) return { start, end, timeZone: deviceZone };
  const utc = (date: Date) => date.toISOString().slice(0, 19);
  return { start: utc(invite.startsAt), end: invite.endsAt ? utc(invite.endsAt) : undefined, timeZone: 'Etc/UTC' };
}

export function rsvpRequest(invite: CalendarInvite, partstat: Partstat, now: Date = new Date()) {
  const times = sentTimes(invite, now, null);
  return {
    uid: invite.uid,
    summary: invite.summary,
    start: times.start,
    end: times.end,
    isAllDay: invite.isAllDay,
    timeZone: times.timeZone,
    location: invite.location,
    organizerEmail: invite.organizer?.email ?? '',
    organizerName: invite.organizer?.name ?? '',
    partstat,
  };
}

export function calendarEventRequest(invite: CalendarInvite, now: Date = new Date()) {
  const times = sentTimes(invite, now, Intl.DateTimeFormat().resolvedOptions().timeZone);
  return {
    title: invite.summary || t('invite.noTitle'),
    description: invite.description || '',
    start: times.start,
    durationMinutes: inviteDurationMinutes(invite),
    isAllDay: invite.isAllDay,
    location: invite.location || '',
    timeZone: times.timeZone,
    participants: invite.attendees.filter((a) => a.email).map((a) => ({ name: a.name, email: a.email })),
  };
}
