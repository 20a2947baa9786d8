// The quick choices of the schedule popover, in local time.

export interface SchedulePreset {
  key: 'tomorrowMorning' | 'tomorrowAfternoon' | 'mondayMorning';
  at: Date;
}

function at(base: Date, dayOffset: number, hour: number): Date {
  const date = new Date(base.getFullYear(), base.getMonth(), base.getDate() + dayOffset, hour, 0, 0, 0);
  return date;
}

export function schedulePresets(now: Date): SchedulePreset[] {
  // Days until the next Monday; on a Monday, the Monday a week later.
  const toMonday = ((8 - now.getDay()) % 7) || 7;
  return [
    { key: 'tomorrowMorning', at: at(now, 1, 8) },
    { key: 'tomorrowAfternoon', at: at(now, 1, 13) },
    { key: 'mondayMorning', at: at(now, toMonday, 8) },
  ];
}

/** The hint beside a preset: short weekday, short month, day, hour and two-digit minute. */
export function presetHint(date: Date, locale: string): string {
  return date.toLocaleString(locale, { weekday: 'short', month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

/** The value of a local date-time input for this minute. */
export function localInputValue(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
