// Snooze choices worked out from one moment, all in local time.

export interface SnoozePreset {
  key: 'later-today' | 'tomorrow' | 'this-weekend' | 'next-week' | 'someday';
  labelKey: string;
  hint: string;
  compute: () => Date | null;
  /** The service wakes every snoozed message at a time: a preset without one is shown, not offered. */
  available: boolean;
}

/** A local time n calendar days after `now`'s date (daylight saving keeps the hour). */
function daysAhead(now: Date, days: number, hour: number): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() + days, hour, 0, 0, 0);
}

/** Days until the next given weekday (Sunday 0); a whole week when it is today. */
function daysUntilWeekday(now: Date, weekday: number): number {
  return (weekday - now.getDay() + 7) % 7 || 7;
}

export function laterToday(now: Date): Date {
  const today = daysAhead(now, 0, 15);
  return today.getTime() > now.getTime() ? today : daysAhead(now, 1, 15);
}

/** Short weekday and time in the runtime's own locale, e.g. "Sat 8:00 AM". */
export function formatSnoozeHint(date: Date): string {
  const weekday = date.toLocaleDateString(undefined, { weekday: 'short' });
  const time = date.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
  return `${weekday} ${time}`;
}

export function snoozePresets(now: Date, somedayHint: string): SnoozePreset[] {
  const preset = (key: SnoozePreset['key'], labelKey: string, at: Date): SnoozePreset => ({
    key,
    labelKey,
    hint: formatSnoozeHint(at),
    compute: () => new Date(at.getTime()),
    available: true,
  });
  return [
    preset('later-today', 'snooze.laterToday', laterToday(now)),
    preset('tomorrow', 'snooze.tomorrow', daysAhead(now, 1, 8)),
    preset('this-weekend', 'snooze.thisWeekend', daysAhead(now, daysUntilWeekday(now, 6), 8)),
    preset('next-week', 'snooze.nextWeek', daysAhead(now, daysUntilWeekday(now, 1), 8)),
    { key: 'someday', labelKey: 'snooze.someday', hint: somedayHint, compute: () => null, available: false },
  ];
}

/** A local date-and-time input's value as a time, or null when it is not one. */
export function readLocalDateTime(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?$/.exec(text.trim());
  if (!match) return null;
  const [year, month, day, hour, minute, second] = match.slice(1).map((part) => Number(part ?? 0));
  const date = new Date(year, month - 1, day, hour, minute, second);
  // Reject rolled-over values such as February 30th.
  if (date.getMonth() !== month - 1 || date.getDate() !== day || date.getHours() !== hour) return null;
  return date;
}
