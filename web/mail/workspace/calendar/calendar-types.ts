// The calendar records as the mail service sends and takes them, and the editor's draft.

export interface MailCalendar {
  id: string;
  name: string;
  color?: string;
  isDefault?: boolean;
}

export interface CalendarParticipant {
  name?: string;
  email: string;
}

export interface CalendarEvent {
  id: string;
  calendarId: string;
  title: string;
  description?: string;
  /** Wall-clock "yyyy-mm-ddThh:mm:ss" (a trailing "Z" may be present), or "yyyy-mm-dd". */
  start: string;
  /** ISO 8601 duration, P[nD][T[nH][nM][nS]]. */
  duration?: string;
  isAllDay?: boolean;
  location?: string;
  participants?: CalendarParticipant[];
  timeZone?: string;
}

export interface CalendarEventInput {
  title: string;
  description: string;
  start: string;
  durationMinutes: number;
  isAllDay: boolean;
  timeZone: string | null;
  location: string;
  participants: { email: string }[];
  sendInvites: boolean;
}

export interface InviteOutcome {
  sent: number;
  failed: number;
}

export interface CalendarDraft {
  id: string;
  calendarId: string;
  title: string;
  description: string;
  isAllDay: boolean;
  /** Local "yyyy-mm-ddThh:mm". */
  startDateTime: string;
  endDateTime: string;
  /** "yyyy-mm-dd"; the end day is inclusive. */
  startDate: string;
  endDate: string;
  location: string;
  participantsInput: string;
  sendInvites: boolean;
}

export type CalendarViewMode = 'month' | 'week' | 'day';

export const hourHeightPx = 48;
export const calendarNowLineIntervalMs = 60_000;
export const calendarPalette = ['#4285f4', '#34a853', '#fbbc04', '#ea4335', '#ab47bc', '#00acc1', '#ff7043'] as const;
/** Chip colour of a calendar that has none of its own. */
export const defaultCalendarColor = '#4285f4';
