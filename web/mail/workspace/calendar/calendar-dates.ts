// Date maths of the calendar. Days are counted on the local calendar (never as 24-hour steps),
// so weeks and months stay whole across daylight-saving changes.
import { hourHeightPx, type CalendarViewMode } from './calendar-types';

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Local "yyyy-mm-dd". */
export function dateKey(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** Local "yyyy-mm-ddThh:mm", the value of a date-and-time field. */
export function localDateTimeText(date: Date): string {
  return `${dateKey(date)}T${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

export function startOfDay(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

/** The same wall-clock time `days` calendar days later (or earlier). */
export function addDays(date: Date, days: number): Date {
  const next = new Date(date);
  next.setDate(next.getDate() + days);
  return next;
}

export function addMinutes(date: Date, minutes: number): Date {
  return new Date(date.getTime() + minutes * 60_000);
}

export function mondayOnOrBefore(date: Date): Date {
  const day = startOfDay(date);
  return addDays(day, -((day.getDay() + 6) % 7));
}

export function firstOfMonth(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), 1);
}

/** Whole calendar days from one local day to another, whatever the day lengths between. */
export function daysBetween(from: Date, to: Date): number {
  const utc = (d: Date) => Date.UTC(d.getFullYear(), d.getMonth(), d.getDate());
  return Math.round((utc(to) - utc(from)) / 86_400_000);
}

/** "yyyy-mm-dd" (or the date part of a longer text) as local midnight; null when not a date. */
export function parseDateKey(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!match) return null;
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return date.getMonth() === Number(match[2]) - 1 ? date : null;
}

export function isDateOnly(text: string): boolean {
  return /^\d{4}-\d{2}-\d{2}$/.test(text);
}

/**
 * An event's start as local time: the written wall-clock time (a trailing "Z" is ignored), or
 * local midnight for a date. Null when unreadable.
 */
export function parseEventStart(text: string): Date | null {
  if (isDateOnly(text)) return parseDateKey(text);
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?(?:\.\d+)?Z?$/.exec(text);
  if (!match) return null;
  const [, y, mo, d, h, mi, s] = match.map(Number);
  const date = new Date(y, mo - 1, d, h, mi, Number.isNaN(s) ? 0 : s);
  return Number.isNaN(date.getTime()) ? null : date;
}

/** Minutes of an ISO 8601 duration (P[nW][nD][T[nH][nM][nS]]); null when missing or unreadable. */
export function isoDurationMinutes(text: string | undefined | null): number | null {
  if (!text) return null;
  const match = /^P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?)?$/.exec(text.trim());
  if (!match || match.slice(1).every((part) => part === undefined)) return null;
  const [weeks, days, hours, minutes, seconds] = match.slice(1).map((part) => Number(part ?? 0));
  return Math.round((weeks * 7 + days) * 1440 + hours * 60 + minutes + seconds / 60);
}

/** The grid's reading of a duration: 60 minutes when missing or unreadable, at least 15. */
export function parseIsoDurationMinutes(text: string | undefined | null): number {
  const minutes = isoDurationMinutes(text);
  return minutes === null ? 60 : Math.max(15, minutes);
}

/** The days a view shows: six weeks from a Monday, one week from Monday, or the one day. */
export function visibleDays(view: CalendarViewMode, anchor: Date): Date[] {
  if (view === 'day') return [startOfDay(anchor)];
  const first = view === 'month' ? mondayOnOrBefore(firstOfMonth(anchor)) : mondayOnOrBefore(anchor);
  return Array.from({ length: view === 'month' ? 42 : 7 }, (_, i) => addDays(first, i));
}

/**
 * The range asked from the service: one day of margin before, and more after, so that events
 * written in other zones still arrive. Each end is the UTC calendar date of a local midnight.
 */
export function loadRange(view: CalendarViewMode, anchor: Date): { rangeStart: string; rangeEnd: string } {
  const base = view === 'month' ? mondayOnOrBefore(firstOfMonth(anchor)) : view === 'week' ? mondayOnOrBefore(anchor) : startOfDay(anchor);
  const first = addDays(base, -1);
  const last = addDays(first, view === 'month' ? 43 : view === 'week' ? 9 : 3);
  const utcDate = (d: Date) => d.toISOString().slice(0, 10);
  return { rangeStart: `${utcDate(first)}T00:00:00Z`, rangeEnd: `${utcDate(last)}T23:59:59Z` };
}

export function shiftAnchor(view: CalendarViewMode, anchor: Date, step: 1 | -1): Date {
  if (view === 'month') return new Date(anchor.getFullYear(), anchor.getMonth() + step, 1);
  return addDays(startOfDay(anchor), view === 'week' ? 7 * step : step);
}

export function todayAnchor(view: CalendarViewMode, now: Date): Date {
  if (view === 'month') return firstOfMonth(now);
  return view === 'week' ? mondayOnOrBefore(now) : startOfDay(now);
}

/** The hour a new event starts at when none is given: the next full hour. */
export function nextFullHour(now: Date): Date {
  const next = new Date(now.getFullYear(), now.getMonth(), now.getDate(), now.getHours());
  next.setHours(next.getHours() + 1);
  return next;
}

export function nowLineTop(now: Date): number {
  return (now.getHours() + now.getMinutes() / 60) * hourHeightPx;
}

/** Where the hour grid scrolls to: an hour before now, kept within the day. */
export function gridScrollTop(now: Date): number {
  return Math.min(Math.max(now.getHours() - 1, 0), 20) * hourHeightPx;
}

// ---------- texts ----------

export function monthTitle(anchor: Date, locale: string): string {
  return new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric' }).format(anchor);
}

export function dayTitle(anchor: Date, locale: string): string {
  return new Intl.DateTimeFormat(locale, { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' }).format(anchor);
}

/** "Mar 2 – 8, 2026", "Mar 30 – Apr 5, 2026", "Dec 28, 2026 – Jan 3, 2027". */
export function weekTitle(anchor: Date, locale: string): string {
  const monday = mondayOnOrBefore(anchor);
  const sunday = addDays(monday, 6);
  const spansYears = monday.getFullYear() !== sunday.getFullYear();
  const start = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', ...(spansYears ? { year: 'numeric' } : {}) }).format(monday);
  const parts = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', year: 'numeric' }).formatToParts(sunday);
  if (monday.getMonth() !== sunday.getMonth()) return `${start} – ${parts.map((part) => part.value).join('')}`;
  // Same month: the locale's own range form names the month once ("Mar 2 – 8, 2026",
  // "2.–8. März 2026"); day and year alone would read as a date in German.
  const range = new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric', year: 'numeric' }).formatRange(monday, sunday);
  return range.replace(/[\u2009\u202f]/g, ' ');
}

export function timeLabel(date: Date, locale: string): string {
  return new Intl.DateTimeFormat(locale, { hour: 'numeric', minute: '2-digit' }).format(date);
}

/** The hour column's label: the locale's hour, empty for midnight. */
export function hourLabel(hour: number, locale: string): string {
  return hour === 0 ? '' : new Intl.DateTimeFormat(locale, { hour: 'numeric' }).format(new Date(2000, 0, 1, hour));
}
