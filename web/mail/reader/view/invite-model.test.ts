import { describe, expect, it } from 'vitest';
import type { CalendarInvite } from '@/mail/reader/ics';
import { calendarEventRequest, inviteAnswerable, inviteDurationMinutes, inviteKindKey, inviteTimeLine, rsvpRequest } from './invite-model';

function invite(over: Partial<CalendarInvite>): CalendarInvite {
  return {
    method: 'REQUEST',
    uid: 'u1',
    summary: 'Planning',
    description: '',
    location: '',
    start: null,
    end: null,
    startsAt: null,
    endsAt: null,
    isUtc: false,
    isAllDay: false,
    tzid: null,
    organizer: { email: 'org@x.test', name: 'Org' },
    attendees: [],
    sequence: 0,
    raw: '',
    ...over,
  };
}

describe('duration of the calendar entry', () => {
  it.each([
    ['all day, one date to the next', { isAllDay: true, start: '2026-03-10', end: '2026-03-11' }, 1440],
    ['all day without an end', { isAllDay: true, start: '2026-03-10' }, 1440],
    ['all day over three days', { isAllDay: true, start: '2026-03-10', end: '2026-03-13' }, 4320],
    ['timed with end equal to start', { start: '2026-03-10T09:00:00', end: '2026-03-10T09:00:00' }, 60],
    ['timed without an end', { start: '2026-03-10T09:00:00' }, 60],
    ['timed, five minutes', { start: '2026-03-10T09:00:00', end: '2026-03-10T09:05:00' }, 15],
    [
      'timed by instants',
      { start: '2026-03-10T09:00:00', startsAt: new Date('2026-03-10T08:00:00Z'), endsAt: new Date('2026-03-10T09:30:00Z') },
      90,
    ],
  ])('%s', (_name, over, minutes) => {
    expect(inviteDurationMinutes(invite(over))).toBe(minutes);
  });
});

describe('requests', () => {
  const now = new Date('2026-03-10T12:34:56.789Z');

  it.each([
    [{ tzid: 'Europe/Berlin', isUtc: false }, 'Europe/Berlin'],
    [{ tzid: null, isUtc: true }, 'Etc/UTC'],
    [{ tzid: null, isUtc: false }, null],
  ])('the RSVP names the zone %j as %s', (over, zone) => {
    expect(rsvpRequest(invite(over), 'ACCEPTED', now).timeZone).toBe(zone);
  });

  it.each([
    {
      name: 'a Windows name the table knows',
      over: { tzid: 'W. Europe Standard Time', start: '2026-03-10T09:00:00', end: '2026-03-10T10:00:00' },
      sent: { start: '2026-03-10T09:00:00', end: '2026-03-10T10:00:00', timeZone: 'Europe/Berlin' },
    },
    {
      name: 'a zone known only from the file, as its UTC instants',
      over: {
        tzid: 'Custom Zone',
        start: '2026-03-10T09:00:00',
        end: '2026-03-10T10:00:00',
        startsAt: new Date('2026-03-10T08:00:00Z'),
        endsAt: new Date('2026-03-10T09:00:00Z'),
      },
      sent: { start: '2026-03-10T08:00:00', end: '2026-03-10T09:00:00', timeZone: 'Etc/UTC' },
    },
  ])('the RSVP and the calendar entry send $name', ({ over, sent }) => {
    expect(rsvpRequest(invite(over), 'ACCEPTED', now)).toMatchObject(sent);
    expect(calendarEventRequest(invite(over), now)).toMatchObject({ start: sent.start, timeZone: sent.timeZone });
  });

  it.each([
    ['REQUEST', true],
    [null, true],
    ['cancel', false],
    ['REPLY', false],
  ])('an invitation of method %s asks for an answer: %s', (method, answerable) => {
    expect(inviteAnswerable(method)).toBe(answerable);
  });

  it('sends the current time cut to 19 characters when the invitation has no start', () => {
    expect(rsvpRequest(invite({}), 'DECLINED', now)).toMatchObject({ start: '2026-03-10T12:34:56', partstat: 'DECLINED', organizerEmail: 'org@x.test' });
  });

  it('adds attendees with an address only, and falls back to the runtime zone', () => {
    const request = calendarEventRequest(
      invite({
        summary: '',
        start: '2026-03-10T09:00:00',
        attendees: [
          { email: 'a@x.test', name: 'A', role: '', partstat: '', rsvp: false },
          { email: '', name: 'Nobody', role: '', partstat: '', rsvp: false },
        ],
      }),
    );
    expect(request).toMatchObject({ title: '(No title)', description: '', location: '', participants: [{ name: 'A', email: 'a@x.test' }] });
    expect(request.timeZone).toBe(Intl.DateTimeFormat().resolvedOptions().timeZone);
  });
});

describe('what the block says', () => {
  it.each([
    ['request', 'invite.invitation'],
    ['REPLY', 'invite.reply'],
    ['CANCEL', 'invite.cancelled'],
    ['COUNTER', 'invite.counter'],
    [null, 'invite.generic'],
  ])('method %s', (method, key) => {
    expect(inviteKindKey(method)).toBe(key);
  });

  it.each([
    [{ isAllDay: true, start: '2026-03-10' }, /Mar 10, 2026 · All day$/],
    [{ start: '2026-03-10T09:00:00' }, /· 9:00\s?AM$/],
    [{ start: '2026-03-10T09:00:00', end: '2026-03-10T10:30:00' }, /· 9:00\s?AM – 10:30\s?AM$/],
    [{ start: '2026-03-10T09:00:00', end: '2026-03-11T10:30:00' }, /· 9:00\s?AM → 3\/11\/2026$/],
    [{}, /^$/],
  ])('%j reads %s', (over, pattern) => {
    expect(inviteTimeLine(invite(over), 'All day')).toMatch(pattern);
  });
});
