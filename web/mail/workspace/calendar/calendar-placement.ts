// Where events appear: on which days, as which chips, and as which boxes of the hour grid.
// An event that lasts several days, or runs past midnight, appears on every day it covers.
import {
  addDays, addMinutes, dateKey, isDateOnly, isoDurationMinutes, parseDateKey, parseEventStart,
  parseIsoDurationMinutes, startOfDay, timeLabel,
} from './calendar-dates';
import { calendarPalette, hourHeightPx, type CalendarEvent, type MailCalendar } from './calendar-types';

export const NO_TITLE = '(No title)';
/** Chips a month cell shows before "+n more". */
export const monthCellChipLimit = 3;

export function displayTitle(event: CalendarEvent): string {
  return event.title?.trim() ? event.title : NO_TITLE;
}

export function isAllDayLike(event: CalendarEvent): boolean {
  return Boolean(event.isAllDay) || isDateOnly(event.start);
}

export function eventTooltip(event: CalendarEvent): string {
  return event.location ? `${displayTitle(event)} · ${event.location}` : displayTitle(event);
}

export function eventColor(event: CalendarEvent, calendars: readonly MailCalendar[]): string {
  const index = calendars.findIndex((calendar) => calendar.id === event.calendarId);
  return calendars[index]?.color || calendarPalette[Math.max(index, 0) % calendarPalette.length];
}

export interface EventSpan {
  start: Date;
  /** Exclusive. */
  end: Date;
  allDay: boolean;
}

/** The local time an event occupies; null when its start is unreadable. */
export function eventSpan(event: CalendarEvent): EventSpan | null {
  if (isAllDayLike(event)) {
    const first = parseDateKey(event.start);
    if (!first) return null;
    // Whole days, counted on the calendar: "P2D" from the 24th ends at the start of the 26th.
    const days = Math.max(1, Math.ceil((isoDurationMinutes(event.duration) ?? 1440) / 1440));
    return { start: first, end: addDays(first, days), allDay: true };
  }
  const start = parseEventStart(event.start);
  if (!start) return null;
  return { start, end: addMinutes(start, parseIsoDurationMinutes(event.duration)), allDay: false };
}

/** The local days ("yyyy-mm-dd") an event covers, its first day first. */
export function coveredDays(span: EventSpan): string[] {
  const days: string[] = [];
  const lastMoment = new Date(span.end.getTime() - 1);
  for (let day = startOfDay(span.start); day <= lastMoment && days.length < 366; day = addDays(day, 1)) {
    days.push(dateKey(day));
  }
  return days.length ? days : [dateKey(span.start)];
}

export interface DayEntry {
  event: CalendarEvent;
  span: EventSpan;
  /** The event began on an earlier day. */
  continued: boolean;
}

/** Events by the days they cover, each day's list with all-day events first, then by start. */
export function eventsByDay(events: readonly CalendarEvent[]): Map<string, DayEntry[]> {
  const byDay = new Map<string, DayEntry[]>();
  for (const event of events) {
    const span = eventSpan(event);
    if (!span) continue;
    coveredDays(span).forEach((day, i) => {
      const list = byDay.get(day) ?? [];
      list.push({ event, span, continued: i > 0 });
      byDay.set(day, list);
    });
  }
  for (const list of byDay.values()) {
    list.sort(
      (a, b) =>
        Number(b.span.allDay || b.continued) - Number(a.span.allDay || a.continued) ||
        a.span.start.getTime() - b.span.start.getTime() ||
        displayTitle(a.event).localeCompare(displayTitle(b.event)),
    );
  }
  return byDay;
}

/** A month chip's text: the title for all-day events and continuations, else start time and title. */
export function chipLabel(entry: DayEntry, locale: string): string {
  if (entry.span.allDay || entry.continued) return displayTitle(entry.event);
  return `${timeLabel(entry.span.start, locale)} ${displayTitle(entry.event)}`;
}

export function monthCellChips(entries: readonly DayEntry[]): { chips: DayEntry[]; more: number } {
  return { chips: entries.slice(0, monthCellChipLimit), more: Math.max(0, entries.length - monthCellChipLimit) };
}

export interface TimedBox {
  event: CalendarEvent;
  top: number;
  height: number;
  /** Lane and lane count among the boxes it overlaps, for side-by-side placement. */
  lane: number;
  lanes: number;
  /** "<start> – <end>" of the whole event. */
  timeText: string;
}

/** The hour-grid boxes of one day: the part of each timed event that falls on it. */
export function timedBoxes(entries: readonly DayEntry[], day: string, locale: string): TimedBox[] {
  const dayStart = parseDateKey(day);
  if (!dayStart) return [];
  const nextDay = addDays(dayStart, 1);
  const boxes: (TimedBox & { from: number; to: number })[] = [];
  for (const { event, span } of entries) {
    if (span.allDay) continue;
    const from = Math.max(span.start.getTime(), dayStart.getTime());
    const to = Math.min(span.end.getTime(), nextDay.getTime());
    if (to <= from) continue;
    const whole = from === span.start.getTime() && to === span.end.getTime();
    const minutes = whole ? parseIsoDurationMinutes(event.duration) : (to - from) / 60_000;
    const startsAt = new Date(from);
    boxes.push({
      event,
      top: ((startsAt.getHours() * 60 + startsAt.getMinutes()) / 60) * hourHeightPx,
      height: Math.max(18, (minutes / 60) * hourHeightPx - 2),
      lane: 0,
      lanes: 1,
      timeText: `${timeLabel(span.start, locale)} – ${timeLabel(span.end, locale)}`,
      from,
      to,
    });
  }
  assignLanes(boxes);
  return boxes.map(({ from: _from, to: _to, ...box }) => box);
}

/** Overlapping boxes share the column side by side; each cluster of overlaps gets its own lane count. */
function assignLanes(boxes: (TimedBox & { from: number; to: number })[]): void {
  boxes.sort((a, b) => a.from - b.from || b.to - a.to);
  let cluster: typeof boxes = [];
  let clusterEnd = -Infinity;
  const close = () => {
    const lanes = Math.max(1, ...cluster.map((box) => box.lane + 1));
    for (const box of cluster) box.lanes = lanes;
  };
  for (const box of boxes) {
    if (box.from >= clusterEnd && cluster.length) {
      close();
      cluster = [];
    }
    const laneEnds: number[] = [];
    for (const other of cluster) laneEnds[other.lane] = Math.max(laneEnds[other.lane] ?? -Infinity, other.to);
    let lane = laneEnds.findIndex((end) => end === undefined || end <= box.from);
    if (lane === -1) lane = laneEnds.length;
    box.lane = lane;
    cluster.push(box);
    clusterEnd = Math.max(clusterEnd, box.to);
  }
  if (cluster.length) close();
}

/** The all-day band's entries of one day. */
export function allDayEntries(entries: readonly DayEntry[] | undefined): DayEntry[] {
  return (entries ?? []).filter((entry) => entry.span.allDay);
}
