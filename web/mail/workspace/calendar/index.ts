export { default as MailCalendarView } from './MailCalendarView.vue';
export type { MailCalendar, CalendarEvent, CalendarEventInput, CalendarParticipant } from './calendar-types';
