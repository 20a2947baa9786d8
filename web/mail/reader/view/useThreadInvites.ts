// Calendar invitations of a conversation: found once per message, answered by RSVP and
// added to the mailbox's default calendar.
import { reactive, shallowReactive } from 'vue';
import { mailApi } from '@/api';
import { parseIcsInvite, type CalendarInvite } from '@/mail/reader/ics';
import { useToast } from '@/ui/toast';
import { failureText } from '@/app/updater/native';
import type { ViewMessage } from './thread-model';
import { PARTSTAT_WORDS, calendarEventRequest, rsvpRequest, type Partstat } from './invite-model';

interface CalendarRecord {
  _id?: string;
  id?: string;
  isDefault?: boolean;
}

export function useThreadInvites(mailboxId: () => string) {
  const toast = useToast();
  const invites = shallowReactive(new Map<string, CalendarInvite>());
  const rsvpBusy = reactive(new Set<string>());
  const adding = reactive(new Set<string>());
  const added = reactive(new Set<string>());
  const dismissed = reactive(new Set<string>());
  const status = reactive(new Map<string, string>());
  let looked = new Set<string>();
  let defaultCalendarId: string | null = null;

  function reset(): void {
    invites.clear();
    rsvpBusy.clear();
    adding.clear();
    added.clear();
    status.clear();
    looked = new Set();
  }

  function look(messages: readonly ViewMessage[]): void {
    for (const message of messages) {
      if (looked.has(message._id)) continue;
      // A message whose attachments are not known yet is looked at again once they are.
      if (!message.attachments || (message.attachments.length === 0 && message.hasAttachments)) continue;
      const part = message.attachments.find(
        (a) => (a.contentType ?? '').toLowerCase().startsWith('text/calendar') && Boolean(a.blobId),
      );
      looked.add(message._id);
      if (!part) continue;
      const batch = looked;
      mailApi
        .downloadAttachment(mailboxId(), part.blobId, part.filename || 'invite.ics')
        .then((file) => file.blob.text())
        .then((text) => {
          const invite = parseIcsInvite(text);
          if (invite && batch === looked) invites.set(message._id, invite);
        })
        .catch((failure) => console.warn('Failed to parse invite:', failure));
    }
  }

  async function defaultCalendar(): Promise<string | null> {
    if (defaultCalendarId) return defaultCalendarId;
    try {
      const { calendars } = await mailApi.getCalendars<CalendarRecord>(mailboxId());
      const chosen = calendars.find((c) => c.isDefault) ?? calendars[0];
      defaultCalendarId = chosen ? (chosen._id ?? chosen.id ?? null) : null;
    } catch {
      // Tried again at the next addition.
    }
    return defaultCalendarId;
  }

  async function addToCalendar(messageId: string, silent = false): Promise<void> {
    const invite = invites.get(messageId);
    if (!invite || adding.has(messageId)) return;
    adding.add(messageId);
    try {
      const calendarId = await defaultCalendar();
      if (!calendarId) {
        toast.error('Add to calendar', 'No calendar available on this mailbox');
        return;
      }
      await mailApi.createCalendarEvent(mailboxId(), calendarId, calendarEventRequest(invite));
      added.add(messageId);
      if (!silent) toast.success('Added to calendar', invite.summary);
    } catch (failure) {
      if (!silent) toast.error('Add failed', failureText(failure, 'Could not add to calendar'));
    } finally {
      adding.delete(messageId);
    }
  }

  async function sendRsvp(messageId: string, partstat: Partstat): Promise<void> {
    const invite = invites.get(messageId);
    if (!invite || rsvpBusy.has(messageId)) return;
    const organizer = invite.organizer?.email;
    if (!organizer) {
      toast.error('RSVP', 'This invite has no organizer to reply to.');
      return;
    }
    rsvpBusy.add(messageId);
    try {
      await mailApi.sendCalendarRsvp(mailboxId(), rsvpRequest(invite, partstat));
      const word = PARTSTAT_WORDS[partstat];
      status.set(messageId, `${word} · reply sent to ${organizer}`);
      toast.success(`${word} sent`, organizer);
      if (partstat !== 'DECLINED' && !added.has(messageId)) await addToCalendar(messageId, true);
    } catch (failure) {
      toast.error('RSVP failed', failureText(failure, 'Could not send reply'));
    } finally {
      rsvpBusy.delete(messageId);
    }
  }

  return { invites, rsvpBusy, adding, added, dismissed, status, look, reset, sendRsvp, addToCalendar };
}
