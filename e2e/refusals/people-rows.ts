// Changes made from the contacts and calendar screens, and the device's push registration.
import type { ChangeSweepArea } from './change-row';

export const PEOPLE_CHANGES: ChangeSweepArea = {
  rows: {},
  notYetSwept: [
    'createContact', 'updateContact', 'deleteContact', 'createCalendarEvent', 'updateCalendarEvent', 'deleteCalendarEvent',
    'sendCalendarRsvp', 'registerPushDevice', 'unregisterPushDevice',
  ],
};
