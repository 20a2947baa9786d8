import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { CalendarDraft } from './calendar-types';
import { buildCalendarEventInput, draftForEvent, draftForNewEvent, draftProblem, splitGuests } from './event-editor';

const original = process.env.TZ;
afterAll(() => {
  process.env.TZ = original;
});

const draft = (fields: Partial<CalendarDraft>): CalendarDraft => ({
  id: '', calendarId: 'cal', title: 'Meeting', description: '', isAllDay: false, startDateTime: '2026-03-10T09:00',
  endDateTime: '2026-03-10T10:00', startDate: '2026-03-10', endDate: '2026-03-10', location: '', participantsInput: '',
  sendInvites: false, ...fields,
});

// Berlin moves its clocks forward on 29 March and back on 25 October 2026, New York on 8 March
// and 1 November.
describe.each([
  { zone: 'Europe/Berlin', spring: '2026-03-29', fall: '2026-10-25' },
  { zone: 'America/New_York', spring: '2026-03-08', fall: '2026-11-01' },
])('the event editor in $zone', ({ zone, spring, fall }) => {
  beforeAll(() => {
    process.env.TZ = zone;
  });
  const now = () => new Date(2026, 2, 10, 14, 20);

  it.each([
    ['all-day from the 3rd to the 5th', { isAllDay: true, startDate: '2026-03-03', endDate: '2026-03-05' }, '2026-03-03T00:00:00', 4320],
    ['all-day ending before it starts', { isAllDay: true, startDate: '2026-03-05', endDate: '2026-03-03' }, '2026-03-05T00:00:00', 1440],
    ['all-day without an end', { isAllDay: true, startDate: '2026-03-05', endDate: '' }, '2026-03-05T00:00:00', 1440],
    ['all-day without a start', { isAllDay: true, startDate: '', endDate: '' }, '2026-03-10T00:00:00', 1440],
    ['timed 09:00 to 10:30', { startDateTime: '2026-03-10T09:00', endDateTime: '2026-03-10T10:30' }, '2026-03-10T09:00:00', 90],
    ['timed ending before it starts', { startDateTime: '2026-03-10T09:00', endDateTime: '2026-03-10T08:00' }, '2026-03-10T09:00:00', 15],
    ['timed across midnight', { startDateTime: '2026-03-10T23:00', endDateTime: '2026-03-11T01:00' }, '2026-03-10T23:00:00', 120],
    ['timed without an end', { startDateTime: '2026-03-10T09:00', endDateTime: '' }, '2026-03-10T09:00:00', 60],
    ['timed without a start', { startDateTime: '', endDateTime: '' }, '2026-03-10T14:20:00', 60],
  ])('%s is sent from %s for %i minutes', (_name, fields, start, minutes) => {
    const input = buildCalendarEventInput(draft(fields), now(), zone);
    expect([input.start, input.durationMinutes, input.timeZone]).toEqual([start, minutes, zone]);
  });

  it('counts all-day events across both clock changes in whole days', () => {
    const dayAfter = (key: string, n: number) => new Date(Date.parse(`${key}T12:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);
    for (const change of [spring, fall]) {
      const input = buildCalendarEventInput(draft({ isAllDay: true, startDate: dayAfter(change, -1), endDate: dayAfter(change, 1) }), now(), zone);
      expect(input.durationMinutes).toBe(4320);
    }
  });

  it('sends a timed event across the spring change for the minutes that really pass', () => {
    const input = buildCalendarEventInput(draft({ startDateTime: `${spring}T01:00`, endDateTime: `${spring}T04:00` }), now(), zone);
    expect(input.durationMinutes).toBe(120);
  });

  it.each([
    ['timed with a duration', { start: '2026-03-10T09:30:00', duration: 'PT45M' }, ['2026-03-10T09:30', '2026-03-10T10:15', '2026-03-10', '2026-03-10']],
    ['timed with a trailing Z', { start: '2026-03-10T09:30:00Z', duration: 'PT1H' }, ['2026-03-10T09:30', '2026-03-10T10:30', '2026-03-10', '2026-03-10']],
    ['timed without a duration', { start: '2026-03-10T23:30:00' }, ['2026-03-10T23:30', '2026-03-11T00:30', '2026-03-10', '2026-03-10']],
    ['all-day over two days', { start: '2026-03-06', duration: 'P2D', isAllDay: true }, ['2026-03-06T00:00', '2026-03-08T00:00', '2026-03-06', '2026-03-07']],
    ['all-day without a duration', { start: '2026-03-06', isAllDay: true }, ['2026-03-06T00:00', '2026-03-07T00:00', '2026-03-06', '2026-03-06']],
    ['all-day over the autumn change', { start: 'FALL-1', duration: 'P2D', isAllDay: true }, ['FALL-1T00:00', 'FALL+1T00:00', 'FALL-1', 'FALL']],
    ['all-day over the spring change', { start: 'SPRING-1', duration: 'P2D', isAllDay: true }, ['SPRING-1T00:00', 'SPRING+1T00:00', 'SPRING-1', 'SPRING']],
  ])('opens an existing %s event with its start, end and days', (_name, fields, expected) => {
    const dayAfter = (key: string, n: number) => new Date(Date.parse(`${key}T12:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);
    const resolve = (text: string) =>
      text.replace(/(SPRING|FALL)([+-]\d)?/, (_m, which: string, shift?: string) => dayAfter(which === 'SPRING' ? spring : fall, Number(shift ?? 0)));
    const event = { id: 'ev', calendarId: 'cal', title: 'T', ...fields, start: resolve(fields.start) };
    const opened = draftForEvent(event, now());
    expect([opened.startDateTime, opened.endDateTime, opened.startDate, opened.endDate]).toEqual(expected.map(resolve));
    // Saved unchanged, it keeps its start and its length.
    const input = buildCalendarEventInput(opened, now(), zone);
    expect(input.start.slice(0, 16)).toBe(resolve(expected[0]));
  });
});

describe('drafts', () => {
  const now = new Date(2026, 2, 10, 14, 20);
  const calendars = [{ id: 'work', name: 'Work' }, { id: 'home', name: 'Home' }];

  it('a new event starts at the given time, else the next full hour, for an hour in the first calendar', () => {
    expect(draftForNewEvent(calendars, now, new Date(2026, 2, 12, 9))).toMatchObject({
      calendarId: 'work', startDateTime: '2026-03-12T09:00', endDateTime: '2026-03-12T10:00', startDate: '2026-03-12',
      endDate: '2026-03-12', isAllDay: false, sendInvites: true, title: '', participantsInput: '',
    });
    expect(draftForNewEvent(calendars, new Date(2026, 2, 10, 23, 5))).toMatchObject({
      startDateTime: '2026-03-11T00:00', endDateTime: '2026-03-11T01:00',
    });
    expect(draftForNewEvent([], now).calendarId).toBe('');
  });

  it('an existing event lists its guests and does not send invites again by default', () => {
    const opened = draftForEvent({
      id: 'ev', calendarId: 'home', title: 'Lunch', start: '2026-03-10T12:00:00', duration: 'PT1H',
      participants: [{ name: 'A', email: 'a@example.com' }, { email: 'b@example.com' }], location: 'Café', description: 'Notes',
    }, now);
    expect(opened).toMatchObject({
      id: 'ev', calendarId: 'home', title: 'Lunch', participantsInput: 'a@example.com, b@example.com', sendInvites: false,
      location: 'Café', description: 'Notes',
    });
  });

  it.each([
    [{ calendarId: '' }, 'Pick a calendar'],
    [{ calendarId: '', title: '' }, 'Pick a calendar'],
    [{ title: '   ' }, 'Title is required'],
    [{ title: 'Standup' }, null],
  ])('a draft with %o is refused with %s', (fields, problem) => {
    expect(draftProblem(draft(fields))).toBe(problem);
  });

  it.each([
    ['a@example.com; b@example.com  c@example.com', ['a@example.com', 'b@example.com', 'c@example.com'], true],
    ['a@example.com,,bob, c@example.com', ['a@example.com', 'c@example.com'], true],
    ['bob alice', [], false],
    ['', [], false],
  ])('guests "%s" are sent as %o, invites %s', (text, emails, invites) => {
    const input = buildCalendarEventInput(draft({ participantsInput: text, sendInvites: true }), now, null);
    expect(input.participants).toEqual(emails.map((email) => ({ email })));
    expect(input.sendInvites).toBe(invites);
    expect(splitGuests(text)).toEqual(input.participants);
  });

  it('never sends invites the check box turned off', () => {
    expect(buildCalendarEventInput(draft({ participantsInput: 'a@example.com', sendInvites: false }), now, null).sendInvites).toBe(false);
  });
});
