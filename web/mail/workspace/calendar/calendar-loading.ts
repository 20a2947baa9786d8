// Collecting the events of a range from every calendar of the mailbox.
import type { CalendarEvent, MailCalendar } from './calendar-types';

export type EventsFetcher = (calendarId: string) => Promise<{ events?: CalendarEvent[] }>;

/** The events collected, and the calendars whose events could not be loaded with the first failure's cause. */
export interface CollectedEvents {
  events: CalendarEvent[];
  failed: MailCalendar[];
  failure?: unknown;
}

/**
 * Asks the calendars one after another, the default one first. An event already collected
 * under its id (one shared between calendars) is kept once; a calendar that fails is logged and
 * named in the answer, and the others still show.
 */
export async function collectCalendarEvents(calendars: readonly MailCalendar[], fetchEvents: EventsFetcher): Promise<CollectedEvents> {
  const ordered = [...calendars.filter((calendar) => calendar.isDefault), ...calendars.filter((calendar) => !calendar.isDefault)];
  const seen = new Set<string>();
  const collected: CollectedEvents = { events: [], failed: [] };
  for (const calendar of ordered) {
    try {
      const reply = await fetchEvents(calendar.id);
      for (const event of reply.events ?? []) {
        if (event.id) {
          if (seen.has(event.id)) continue;
          seen.add(event.id);
        }
        collected.events.push(event);
      }
    } catch (failure) {
      console.error(`Failed to load events for calendar ${calendar.name}:`, failure);
      collected.failed.push(calendar);
      collected.failure ??= failure;
    }
  }
  return collected;
}
