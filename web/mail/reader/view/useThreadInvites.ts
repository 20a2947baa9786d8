// Calendar invitations of a conversation: found once per message, answered by RSVP and
// added to the mailbox's default calendar.
import { reactive, shallowReactive } from 'vue';
import { mailApi } from '@/api';
import { CreateKey, derivedRequestKey } from '@/api/create-key';
import { createUnconfirmed, dismissUnconfirmedCreate, reportUnconfirmedCreate } from '@/app/create-attempt';
import { decodeIcsBytes, parseIcsInvite, type CalendarInvite } from '@/mail/reader/ics';
import { useToast } from '@/ui/toast';
import { failureText } from '@/ui/toast/failure-text';
import { failureToasts, reportFailure } from '@/ui/toast/no-answer';
import type { ViewMessage } from './thread-model';
import { calendarEventRequest, inviteAnswerable, rsvpRequest, type Partstat } from './invite-model';
import { t } from '@/i18n';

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
  const addKeys = new Map<string, CreateKey>();

  /**
   * The key of adding an invitation: derived from the mailbox and the invitation's UID, so neither
   * a retry, nor the addition after Accept, nor a press after a reload adds it twice.
   */
  function addKey(messageId: string, invite: CalendarInvite): CreateKey {
    const id = invite.uid ? `${mailboxId()}\n${invite.uid}` : `message\n${messageId}`;
    let key = addKeys.get(id);
    if (!key) addKeys.set(id, (key = new CreateKey(invite.uid ? derivedRequestKey('invite', mailboxId(), invite.uid) : undefined)));
    return key;
  }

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
        .then((file) => file.blob.arrayBuffer())
        .then((bytes) => {
          const invite = parseIcsInvite(decodeIcsBytes(new Uint8Array(bytes)));
          if (invite && batch === looked) invites.set(message._id, invite);
        })
        .catch((failure) => console.warn('Failed to parse invite:', failure));
    }
  }

  /** The mailbox's default calendar, null when it has none; a failed look-up throws and is tried again next time. */
  async function defaultCalendar(): Promise<string | null> {
    if (defaultCalendarId) return defaultCalendarId;
    const { calendars } = await mailApi.getCalendars<CalendarRecord>(mailboxId());
    const chosen = calendars.find((c) => c.isDefault) ?? calendars[0];
    defaultCalendarId = chosen ? (chosen._id ?? chosen.id ?? null) : null;
    return defaultCalendarId;
  }

  /** `quiet`: the addition that follows an answer; it says nothing when it works, but a failure is always shown. */
  async function addToCalendar(messageId: string, quiet = false): Promise<void> {
    const invite = invites.get(messageId);
    if (!invite || !inviteAnswerable(invite.method) || adding.has(messageId)) return;
    adding.add(messageId);
    try {
      const calendarId = await defaultCalendar();
      if (!calendarId) {
        toast.error(t('invite.addToCalendarTitle'), t('invite.noCalendar'));
        return;
      }
      await mailApi.createCalendarEvent(mailboxId(), calendarId, calendarEventRequest(invite), addKey(messageId, invite));
      added.add(messageId);
      dismissUnconfirmedCreate('invitation');
      if (!quiet) toast.success(t('invite.addedToCalendar'), invite.summary);
    } catch (failure) {
      // No answer: the event may be there; the retry sends the same key and cannot add it twice.
      if (createUnconfirmed(failure)) reportUnconfirmedCreate('invitation', () => addToCalendar(messageId));
      // The answer went out, but the event is not in the calendar: the user must know that.
      else toast.error(t('invite.addFailed'), failureText(failure, t('invite.addFailedHint')));
    } finally {
      adding.delete(messageId);
    }
  }

  async function sendRsvp(messageId: string, partstat: Partstat): Promise<void> {
    const invite = invites.get(messageId);
    if (!invite || !inviteAnswerable(invite.method) || rsvpBusy.has(messageId)) return;
    const organizer = invite.organizer?.email;
    if (!organizer) {
      toast.error(t('invite.rsvp'), t('invite.noOrganizer'));
      return;
    }
    rsvpBusy.add(messageId);
    try {
      await mailApi.sendCalendarRsvp(mailboxId(), rsvpRequest(invite, partstat));
      const answer = t(`invite.answer.${partstat}`);
      status.set(messageId, t('invite.replySentTo', { answer, organizer }));
      toast.success(t('invite.rsvpSent', { answer }), organizer);
      if (partstat !== 'DECLINED' && !added.has(messageId)) await addToCalendar(messageId, true);
    } catch (failure) {
      // Without an answer the reply may have gone: the notice says so, and Sent shows whether it did.
      reportFailure(failureToasts(toast), t('invite.rsvpFailed'), failure, t('invite.rsvpFailedHint'));
    } finally {
      rsvpBusy.delete(messageId);
    }
  }

  return { invites, rsvpBusy, adding, added, dismissed, status, look, reset, sendRsvp, addToCalendar };
}
