export { decodeIcsBytes, parseIcsInvite } from './parseIcsInvite';
export { platformZoneName } from './zones';
export type { CalendarInvite, CalendarInviteAttendee, CalendarInvitePerson } from './parseIcsInvite';
