// Collecting the events of a range from every calendar of the mailbox.
import type { CalendarEvent, MailCalendar } from './calendar-types';

export type EventsFetcher = (calendarId: string) => Promise<{ events?: CalendarEvent[] }>;

/**
 * Asks the calendars one after another, the default one first. An event already collected
 * under its id (one shared between calendars) is kept once; a calendar that fails is logged and
 * left out, and the others still show.
 */
export async function collectCalendarEvents(calendars: readonly MailCalendar[], fetchEvents: EventsFetcher): Promise<CalendarEvent[]> {
  const ordered = [...calendars.filter((calendar) => calendar.isDefault), ...calendars.filter((calendar) => !calendar.isDefault)];
  const seen = new Set<string>();
  const events: CalendarEvent[] = [];
  for (const calendar of ordered) {
    try {
      const reply = await fetchEvents(calendar.id);
      for (const event of reply.events ?? []) {
        if (event.id) {
          if (seen.has(event.id)) continue;
          seen.add(event.id);
        }
        events.push(event);
      }
    } catch (failure) {
      console.error(`Failed to load events for calendar ${calendar.name}:`, failure);
    }
  }
  return events;
}
