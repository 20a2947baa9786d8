export { parseIcsInvite } from './parseIcsInvite';
export type { CalendarInvite, CalendarInviteAttendee, CalendarInvitePerson } from './parseIcsInvite';
