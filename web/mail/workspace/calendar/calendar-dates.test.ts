import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  dateKey, gridScrollTop, hourLabel, isoDurationMinutes, loadRange, nowLineTop, parseEventStart, parseIsoDurationMinutes,
  shiftAnchor, todayAnchor, visibleDays, weekTitle,
} from './calendar-dates';
import {
  chipLabel, coveredDays, eventColor, eventSpan, eventsByDay, monthCellChips, timedBoxes,
} from './calendar-placement';
import type { CalendarEvent } from './calendar-types';

// Berlin lies east of UTC (local midnight is the previous UTC day) and changes its clocks on
// 29 March and 25 October 2026; New York lies west and changes on 8 March and 1 November 2026.
const ZONES = [
  { zone: 'Europe/Berlin', springDay: '2026-03-29', fallDay: '2026-10-25', utcShift: -1 },
  { zone: 'America/New_York', springDay: '2026-03-08', fallDay: '2026-11-01', utcShift: 0 },
] as const;

const day = (key: string) => parseEventStart(key)!;
const keys = (dates: Date[]) => dates.map(dateKey);
const event = (fields: Partial<CalendarEvent>): CalendarEvent => ({ id: 'e', calendarId: 'c', title: 'T', start: '2026-03-10T09:00:00', ...fields });
/** The key `n` days after `key`, counted without any local clock. */
const shiftKey = (key: string, n: number) => new Date(Date.parse(`${key}T12:00:00Z`) + n * 86_400_000).toISOString().slice(0, 10);

const original = process.env.TZ;
afterAll(() => {
  process.env.TZ = original;
});

describe.each(ZONES)('calendar date maths in $zone', ({ zone, springDay, fallDay, utcShift }) => {
  beforeAll(() => {
    process.env.TZ = zone;
  });

  it.each([
    // anchor month, first cell (a Monday on or before the 1st)
    ['2026-03-01', '2026-02-23'],
    ['2026-06-15', '2026-06-01'],
    ['2026-11-01', '2026-10-26'],
    ['2027-02-01', '2027-02-01'],
  ])('the month of %s starts its grid on Monday %s and shows 42 whole days', (anchor, first) => {
    const days = visibleDays('month', day(anchor));
    expect(days).toHaveLength(42);
    expect(dateKey(days[0])).toBe(first);
    expect(days[0].getDay()).toBe(1);
    expect(keys(days)).toEqual(Array.from({ length: 42 }, (_, i) => shiftKey(first, i)));
    expect(days.every((d) => d.getHours() === 0 && d.getMinutes() === 0)).toBe(true);
  });

  it.each(['spring', 'fall'] as const)('a week across the %s clock change has seven whole days and moves by one week', (season) => {
    const change = season === 'spring' ? springDay : fallDay;
    // The change falls on a Sunday: its week runs from the Monday before.
    const monday = shiftKey(change, -6);
    const days = visibleDays('week', day(change));
    expect(keys(days)).toEqual(Array.from({ length: 7 }, (_, i) => shiftKey(monday, i)));
    expect(days.every((d) => d.getHours() === 0)).toBe(true);
    const next = shiftAnchor('week', day(monday), 1);
    expect([dateKey(next), next.getHours()]).toEqual([shiftKey(monday, 7), 0]);
    expect(dateKey(shiftAnchor('week', next, -1))).toBe(monday);
    expect(dateKey(shiftAnchor('day', day(change), 1))).toBe(shiftKey(change, 1));
  });

  it.each([
    // view, anchor, first and last day asked for (local)
    ['month', '2026-03-01', '2026-02-22', '2026-04-06'],
    ['week', '2026-03-25', '2026-03-22', '2026-03-31'],
    ['day', '2026-03-29', '2026-03-28', '2026-03-31'],
    ['month', '2026-11-01', '2026-10-25', '2026-12-07'],
  ] as const)('the %s range of %s is sent as the UTC dates of local midnights', (view, anchor, first, last) => {
    // East of UTC a local midnight falls on the UTC day before.
    expect(loadRange(view, day(anchor))).toEqual({
      rangeStart: `${shiftKey(first, utcShift)}T00:00:00Z`,
      rangeEnd: `${shiftKey(last, utcShift)}T23:59:59Z`,
    });
  });

  it('"Today" goes to the 1st of this month, this week\'s Monday or today', () => {
    const now = new Date(2026, 2, 25, 15, 40);
    expect(dateKey(todayAnchor('month', now))).toBe('2026-03-01');
    expect(dateKey(todayAnchor('week', now))).toBe('2026-03-23');
    expect(dateKey(todayAnchor('day', now))).toBe('2026-03-25');
    expect(dateKey(shiftAnchor('month', day('2026-01-01'), -1))).toBe('2025-12-01');
  });

  it.each([
    ['2026-03-10T09:30:00', 'PT45M', 456, 34],
    ['2026-03-10T09:30:00Z', 'PT45M', 456, 34],
    ['2026-03-10T07:00:00', 'PT5M', 336, 18],
    ['2026-03-10T00:00:00', undefined, 0, 46],
    ['2026-03-10T12:15:00', 'PT1H30M', 588, 70],
  ])('a timed event at %s lasting %s sits %i px from the top, %i px high', (start, duration, top, height) => {
    const entries = eventsByDay([event({ start, duration })]).get('2026-03-10') ?? [];
    expect(timedBoxes(entries, '2026-03-10', 'en').map((box) => [box.top, box.height])).toEqual([[top, height]]);
  });

  it('an event crossing midnight shows on both days, clipped at midnight', () => {
    const late = event({ start: '2026-03-10T23:00:00', duration: 'PT2H', title: 'Night shift' });
    const byDay = eventsByDay([late]);
    expect([...byDay.keys()]).toEqual(['2026-03-10', '2026-03-11']);
    const first = timedBoxes(byDay.get('2026-03-10')!, '2026-03-10', 'en');
    const second = timedBoxes(byDay.get('2026-03-11')!, '2026-03-11', 'en');
    expect(first.map((box) => [box.top, box.height, box.timeText])).toEqual([[1104, 46, '11:00 PM – 1:00 AM']]);
    expect(second.map((box) => [box.top, box.height, box.timeText])).toEqual([[0, 46, '11:00 PM – 1:00 AM']]);
    // In the month, the start day names the time, the next day only the title.
    expect(chipLabel(byDay.get('2026-03-10')![0], 'en')).toBe('11:00 PM Night shift');
    expect(chipLabel(byDay.get('2026-03-11')![0], 'en')).toBe('Night shift');
    // Ending exactly at midnight stays on its day.
    expect(coveredDays(eventSpan(event({ start: '2026-03-10T22:00:00', duration: 'PT2H' }))!)).toEqual(['2026-03-10']);
  });

  it('an event on the day the clocks go forward keeps its written start and lasts its real duration', () => {
    const early = event({ start: `${springDay}T01:00:00`, duration: 'PT2H' });
    const [box] = timedBoxes(eventsByDay([early]).get(springDay)!, springDay, 'en');
    expect([box.top, box.height, box.timeText]).toEqual([48, 94, '1:00 AM – 4:00 AM']);
  });

  it.each([
    // start, duration, days covered
    ['2026-03-06', 'P2D', ['2026-03-06', '2026-03-07']],
    ['2026-03-06', undefined, ['2026-03-06']],
    ['2026-03-06', 'PT1H', ['2026-03-06']],
    ['SPRING-1', 'P3D', ['SPRING-1', 'SPRING', 'SPRING+1']],
    ['FALL-1', 'P2D', ['FALL-1', 'FALL']],
  ])('an all-day event from %s lasting %s covers its whole days', (start, duration, covered) => {
    const resolve = (key: string) =>
      key.startsWith('SPRING') ? shiftKey(springDay, Number(key.slice(6) || 0)) : key.startsWith('FALL') ? shiftKey(fallDay, Number(key.slice(4) || 0)) : key;
    const allDay = event({ start: resolve(start), duration, isAllDay: true, title: 'Holiday' });
    const byDay = eventsByDay([allDay]);
    expect([...byDay.keys()]).toEqual(covered.map(resolve));
    for (const entries of byDay.values()) {
      expect(chipLabel(entries[0], 'en')).toBe('Holiday');
      expect(timedBoxes(entries, dateKey(entries[0].span.start), 'en')).toEqual([]);
    }
  });

  it('now line and grid scroll follow the local clock', () => {
    expect([nowLineTop(new Date(2026, 2, 10, 10, 15)), gridScrollTop(new Date(2026, 2, 10, 10, 15))]).toEqual([492, 432]);
    expect(gridScrollTop(new Date(2026, 2, 10, 0, 30))).toBe(0);
    expect(gridScrollTop(new Date(2026, 2, 10, 23, 10))).toBe(960);
  });
});

describe('durations', () => {
  it.each([
    ['PT45M', 45, 45],
    ['PT5M', 15, 5],
    ['PT1H30M', 90, 90],
    ['P1DT2H', 1560, 1560],
    ['P2D', 2880, 2880],
    ['P1W', 10080, 10080],
    ['PT90S', 15, 2],
    [undefined, 60, null],
    ['', 60, null],
    ['P', 60, null],
    ['1 hour', 60, null],
  ])('%s reads as %i minutes on the grid (%s as written)', (text, grid, written) => {
    expect(parseIsoDurationMinutes(text)).toBe(grid);
    expect(isoDurationMinutes(text)).toBe(written);
  });
});

describe('month cells and colours', () => {
  it('a day with five events shows three chips, timed ones after the all-day one, and "+2 more"', () => {
    const list = [
      event({ id: '1', start: '2026-03-10T15:00:00' }),
      event({ id: '2', start: '2026-03-10T08:00:00' }),
      event({ id: '3', start: '2026-03-10', isAllDay: true }),
      event({ id: '4', start: '2026-03-10T12:00:00' }),
      event({ id: '5', start: '2026-03-10T18:00:00' }),
    ];
    const { chips, more } = monthCellChips(eventsByDay(list).get('2026-03-10')!);
    expect(chips.map((chip) => chip.event.id)).toEqual(['3', '2', '4']);
    expect(more).toBe(2);
  });

  it('overlapping timed events share their column side by side', () => {
    const list = [
      event({ id: 'a', start: '2026-03-10T09:00:00', duration: 'PT1H' }),
      event({ id: 'b', start: '2026-03-10T09:30:00', duration: 'PT1H' }),
      event({ id: 'c', start: '2026-03-10T10:00:00', duration: 'PT30M' }),
      event({ id: 'd', start: '2026-03-10T14:00:00', duration: 'PT1H' }),
    ];
    const boxes = timedBoxes(eventsByDay(list).get('2026-03-10')!, '2026-03-10', 'en');
    expect(boxes.map((box) => [box.event.id, box.lane, box.lanes])).toEqual([
      ['a', 0, 2], ['b', 1, 2], ['c', 0, 2], ['d', 0, 1],
    ]);
  });

  it.each([
    ['cal-b', '#123456'],
    ['cal-a', '#34a853'],
    ['missing', '#4285f4'],
    ['cal-i', '#34a853'],
  ])('an event of %s is drawn in %s', (calendarId, color) => {
    const calendars = [
      { id: 'cal-0', name: 'Zero' }, { id: 'cal-a', name: 'A' }, { id: 'cal-b', name: 'B', color: '#123456' },
      ...Array.from({ length: 5 }, (_, i) => ({ id: `cal-${i + 3}`, name: `N${i}` })), { id: 'cal-i', name: 'Eighth' },
    ];
    expect(eventColor(event({ calendarId }), calendars)).toBe(color);
  });
});

describe('titles', () => {
  it.each([
    ['2026-03-04', 'en', 'Mar 2 – 8, 2026'],
    ['2026-04-01', 'en', 'Mar 30 – Apr 5, 2026'],
    ['2026-12-30', 'en', 'Dec 28, 2026 – Jan 3, 2027'],
    ['2026-03-04', 'de', '2.–8. März 2026'],
  ])('the week of %s in %s reads "%s"', (anchor, locale, title) => {
    expect(weekTitle(day(anchor), locale)).toBe(title);
  });

  it('labels every hour but midnight', () => {
    expect([hourLabel(0, 'en'), hourLabel(1, 'en'), hourLabel(13, 'en'), hourLabel(13, 'de')]).toEqual(['', '1 AM', '1 PM', '13 Uhr']);
  });
});
