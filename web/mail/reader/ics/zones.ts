// Offsets of a calendar file's time zones: the platform's zone database where it knows the
// name, else the file's own VTIMEZONE definition (what enterprise calendars send with their
// Windows zone names), else a table of the common Windows names. A wall time that occurs twice
// (the autumn change) is read as its first occurrence; one that does not occur (the spring
// gap) with the offset in force before the gap.

import { WINDOWS_ZONES } from './windows-zones';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;

/** One STANDARD or DAYLIGHT part of a VTIMEZONE. */
export interface ZoneObservance {
  /** Wall time of the first onset (read as UTC), in the offset before it. */
  start: number;
  offsetFrom: number;
  offsetTo: number;
  /** A yearly onset: month (1–12), and the weekday (0 = Sunday) with its place (-1 = last). */
  yearly: { month: number; weekday: number; nth: number } | null;
}

export interface ZoneDefinition {
  tzid: string;
  observances: ZoneObservance[];
}

/** "+0100", "-0530", "+013000" → milliseconds; null when unreadable. */
export function parseUtcOffset(value: string): number | null {
  const match = /^([+-])(\d{2})(\d{2})(\d{2})?$/.exec(value.trim());
  if (!match) return null;
  const [, sign, h, m, s] = match;
  const ms = (Number(h) * 3600 + Number(m) * 60 + Number(s ?? 0)) * 1000;
  return sign === '-' ? -ms : ms;
}

const WEEKDAYS = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];

/** The yearly part of an RRULE (FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU); null for anything else. */
export function parseYearlyRule(rule: string): ZoneObservance['yearly'] {
  const parts = new Map(rule.split(';').map((part) => part.split('=') as [string, string]).map(([k, v]) => [k?.toUpperCase(), v ?? '']));
  if (parts.get('FREQ')?.toUpperCase() !== 'YEARLY') return null;
  const month = Number(parts.get('BYMONTH'));
  const byDay = /^([+-]?\d)?([A-Z]{2})$/i.exec(parts.get('BYDAY') ?? '');
  if (!Number.isInteger(month) || month < 1 || month > 12 || !byDay) return null;
  const weekday = WEEKDAYS.indexOf(byDay[2].toUpperCase());
  const nth = byDay[1] ? Number(byDay[1]) : 1;
  return weekday < 0 || nth === 0 ? null : { month, weekday, nth };
}

/** Wall time (read as UTC) of a yearly onset in the given year, at the observance's time of day. */
function yearlyOnset(observance: ZoneObservance, year: number): number {
  const rule = observance.yearly!;
  const timeOfDay = ((observance.start % DAY) + DAY) % DAY;
  let day: number;
  if (rule.nth > 0) {
    const first = new Date(Date.UTC(year, rule.month - 1, 1)).getUTCDay();
    day = 1 + ((rule.weekday - first + 7) % 7) + (rule.nth - 1) * 7;
  } else {
    const lastDate = new Date(Date.UTC(year, rule.month, 0));
    const last = lastDate.getUTCDay();
    day = lastDate.getUTCDate() - ((last - rule.weekday + 7) % 7) + (rule.nth + 1) * 7;
  }
  return Date.UTC(year, rule.month - 1, day) + timeOfDay;
}

/** The offset a file's zone has at an instant: that of the observance with the latest onset before it. */
function definitionOffset(zone: ZoneDefinition, instant: number): number | null {
  const year = new Date(instant).getUTCFullYear();
  let best: { at: number; offset: number } | null = null;
  for (const observance of zone.observances) {
    const onsets = observance.yearly ? [year - 1, year, year + 1].map((y) => yearlyOnset(observance, y)) : [observance.start];
    for (const wall of onsets) {
      if (wall < observance.start) continue;
      const at = wall - observance.offsetFrom;
      if (at <= instant && (!best || at > best.at)) best = { at, offset: observance.offsetTo };
    }
  }
  return best?.offset ?? zone.observances[0]?.offsetFrom ?? null;
}

const formatters = new Map<string, Intl.DateTimeFormat | null>();

function platformFormatter(zone: string): Intl.DateTimeFormat | null {
  if (!formatters.has(zone)) {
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
    formatters.set(zone, formatter);
  }
  return formatters.get(zone) ?? null;
}

/** Offset of a platform zone at an instant: its wall time read as UTC, minus the instant. */
function platformOffset(formatter: Intl.DateTimeFormat, instant: number): number {
  const parts: Record<string, number> = {};
  for (const part of formatter.formatToParts(new Date(instant))) {
    if (part.type !== 'literal') parts[part.type] = Number(part.value);
  }
  const wall = Date.UTC(parts.year, parts.month - 1, parts.day, parts.hour % 24, parts.minute, parts.second);
  return wall - Math.floor(instant / 1000) * 1000;
}

/** The platform's name for a zone: the name itself, or the zone a known Windows name stands for; null otherwise. */
export function platformZoneName(name: string): string | null {
  if (platformFormatter(name)) return name;
  const known = WINDOWS_ZONES[name];
  return known && platformFormatter(known) ? known : null;
}

export type OffsetAt = (instant: number) => number | null;

/** How to read the zone's offset at an instant; null when neither the platform, the file nor the table knows it. */
export function zoneOffsets(name: string, definitions: ReadonlyMap<string, ZoneDefinition> = new Map()): OffsetAt | null {
  const platform = platformFormatter(name);
  if (platform) return (instant) => platformOffset(platform, instant);
  const definition = definitions.get(name);
  if (definition && definition.observances.length > 0) return (instant) => definitionOffset(definition, instant);
  const known = WINDOWS_ZONES[name];
  const mapped = known ? platformFormatter(known) : null;
  return mapped ? (instant) => platformOffset(mapped, instant) : null;
}

/** The instant of a wall time (read as UTC) in a zone: the first of two, or the offset before a gap. */
export function wallTimeToInstant(wall: number, offsetAt: OffsetAt): number | null {
  const around = [offsetAt(wall - DAY), offsetAt(wall), offsetAt(wall + DAY)].filter((o): o is number => o !== null);
  if (around.length === 0) return null;
  const valid = [...new Set(around)].map((offset) => wall - offset).filter((instant) => offsetAt(instant) === wall - instant);
  if (valid.length > 0) return Math.min(...valid);
  return wall - around[0];
}
