// The calendar tool's state and what it does with the mail service: loading calendars and the
// events of the shown range, moving through time, and the editor's save and delete.
import { computed, reactive, ref, shallowRef } from 'vue';
import type { ConfirmationOptions } from '@/ui/confirmation';
import { firstOfMonth, loadRange, nowLineTop, shiftAnchor, todayAnchor } from './calendar-dates';
import { collectCalendarEvents } from './calendar-loading';
import { NO_TITLE } from './calendar-placement';
import {
  calendarNowLineIntervalMs, type CalendarDraft, type CalendarEvent, type CalendarEventInput, type CalendarViewMode,
  type InviteOutcome, type MailCalendar,
} from './calendar-types';
import { buildCalendarEventInput, draftForEvent, draftForNewEvent, draftProblem } from './event-editor';
import { t } from '@/i18n';
import { failureText } from '@/ui/toast/failure-text';
import { answeredNothing, failureLine, type FailureToasts } from '@/ui/toast/no-answer';
import type { CreateKey } from '@/api';
import { createUnconfirmed, dismissUnconfirmedCreate, reportUnconfirmedCreate, useCreateKey } from '@/app/create-attempt';

export interface CalendarServices extends FailureToasts {
  mailboxId(): string;
  getCalendars(mailboxId: string): Promise<{ calendars?: MailCalendar[]; enabled?: boolean }>;
  getCalendarEvents(mailboxId: string, calendarId: string, rangeStart: string, rangeEnd: string): Promise<{ events?: CalendarEvent[] }>;
  createCalendarEvent(mailboxId: string, calendarId: string, input: CalendarEventInput, key: CreateKey): Promise<{ invites?: InviteOutcome }>;
  updateCalendarEvent(mailboxId: string, calendarId: string, eventId: string, input: CalendarEventInput): Promise<unknown>;
  deleteCalendarEvent(mailboxId: string, calendarId: string, eventId: string): Promise<unknown>;
  confirm(options: ConfirmationOptions): Promise<boolean>;
  toastSuccess(title: string, message?: string): void;
  t(key: string, params?: Record<string, unknown>): string;
  now(): Date;
  timeZone(): string | null;
}

export interface CalendarEditorState {
  open: boolean;
  mode: 'create' | 'edit';
  draft: CalendarDraft;
  /** The calendar the edited event lives in; updates and deletes go there. */
  originalCalendarId: string;
  saving: boolean;
  deleting: boolean;
  error: string;
}

// One catalogue key per form; the count picks it.
const counted = (count: number, one: string, many: string) => (count === 1 ? t(one) : t(many, { count }));

export function useCalendarState(services: CalendarServices) {
  const view = ref<CalendarViewMode>('month');
  const anchor = shallowRef<Date>(firstOfMonth(services.now()));
  const calendars = ref<MailCalendar[]>([]);
  const events = ref<CalendarEvent[]>([]);
  const hiddenCalendars = ref<Set<string>>(new Set());
  // The tool loads its calendars as it opens: until that is done, nothing shown is the service's.
  const loading = ref(true);
  const enabled = ref<boolean | null>(null);
  const loadError = ref('');
  const now = shallowRef<Date>(services.now());
  const nowTop = ref(nowLineTop(now.value));
  const editor = reactive<CalendarEditorState>({
    open: false,
    mode: 'create',
    draft: draftForNewEvent([], services.now()),
    originalCalendarId: '',
    saving: false,
    deleting: false,
    error: '',
  });
  // The new event's key, kept while the editor is open: a retry after a lost answer makes it once.
  const createKey = useCreateKey();
  let timer: ReturnType<typeof setInterval> | undefined;
  // Only the newest load may set the events: a slow reply for a range left behind is dropped.
  let loadSequence = 0;

  const shownEvents = computed(() => events.value.filter((event) => !hiddenCalendars.value.has(event.calendarId)));

  async function reloadEvents(): Promise<void> {
    const sequence = ++loadSequence;
    const mailbox = services.mailboxId();
    if (!mailbox) return;
    if (!calendars.value.length) {
      events.value = [];
      return;
    }
    const { rangeStart, rangeEnd } = loadRange(view.value, anchor.value);
    loading.value = true;
    try {
      const collected = await collectCalendarEvents(calendars.value, (calendarId) =>
        services.getCalendarEvents(mailbox, calendarId, rangeStart, rangeEnd),
      );
      if (sequence !== loadSequence) return;
      events.value = collected.events;
      // Days left empty by a failed calendar must not pass for free ones.
      loadError.value = collected.failed.length === 0 ? '' : eventsFailureText(collected.failed, collected.failure);
    } finally {
      if (sequence === loadSequence) loading.value = false;
    }
  }

  function eventsFailureText(failed: readonly MailCalendar[], failure: unknown): string {
    const names = failed.map((calendar) => calendar.name).join(', ');
    return [t('calendar.eventsLoadFailed', { names }), failureText(failure, '')].filter(Boolean).join(' ');
  }

  async function start(): Promise<void> {
    tick();
    timer = setInterval(tick, calendarNowLineIntervalMs);
    await loadCalendars();
  }

  /** Loads again whatever failed: the calendar list, or the events of the range shown. */
  async function retry(): Promise<void> {
    if (enabled.value === null) await loadCalendars();
    else await reloadEvents();
  }

  async function loadCalendars(): Promise<void> {
    const mailbox = services.mailboxId();
    if (!mailbox) {
      loading.value = false;
      return;
    }
    loading.value = true;
    loadError.value = '';
    try {
      const reply = await services.getCalendars(mailbox);
      enabled.value = reply.enabled !== false;
      calendars.value = enabled.value ? (reply.calendars ?? []) : [];
    } catch (failure) {
      loadError.value = failureText(failure, t('calendar.loadFailed'));
      enabled.value = null;
      calendars.value = [];
    } finally {
      loading.value = false;
    }
    if (enabled.value) await reloadEvents();
  }

  function tick(): void {
    now.value = services.now();
    nowTop.value = nowLineTop(now.value);
  }

  function dispose(): void {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
    loadSequence += 1;
  }

  function setView(next: CalendarViewMode): void {
    if (view.value === next) return;
    view.value = next;
    void reloadEvents();
  }

  function move(step: 1 | -1): void {
    anchor.value = shiftAnchor(view.value, anchor.value, step);
    void reloadEvents();
  }

  function goToday(): void {
    anchor.value = todayAnchor(view.value, services.now());
    void reloadEvents();
  }

  /** The day view of one date (from a month cell or its "+n more"). */
  function openDay(day: Date): void {
    view.value = 'day';
    anchor.value = day;
    void reloadEvents();
  }

  function toggleCalendar(id: string): void {
    const next = new Set(hiddenCalendars.value);
    if (!next.delete(id)) next.add(id);
    hiddenCalendars.value = next;
  }

  function openNewEvent(startAt?: Date): void {
    createKey.forget();
    Object.assign(editor, {
      open: true, mode: 'create', draft: draftForNewEvent(calendars.value, services.now(), startAt),
      originalCalendarId: '', saving: false, deleting: false, error: '',
    });
  }

  function openEvent(event: CalendarEvent): void {
    createKey.forget();
    Object.assign(editor, {
      open: true, mode: 'edit', draft: draftForEvent(event, services.now()),
      originalCalendarId: event.calendarId ?? '', saving: false, deleting: false, error: '',
    });
  }

  function patchDraft(patch: Partial<CalendarDraft>): void {
    Object.assign(editor.draft, patch);
  }

  function closeEditor(): void {
    editor.open = false;
  }

  function reportInvites(invites: InviteOutcome | undefined): void {
    if (!invites || invites.sent + invites.failed === 0) return;
    if (invites.failed === 0) services.toastSuccess(counted(invites.sent, 'calendar.invitesSentOne', 'calendar.invitesSentMany'));
    else if (invites.sent > 0) services.toastError(t('calendar.invitesPartial', { sent: invites.sent, failed: invites.failed }), t('calendar.invitesPartialHint'));
    else services.toastError(t('calendar.invitesFailed'), counted(invites.failed, 'calendar.invitesFailedOne', 'calendar.invitesFailedMany'));
  }

  async function save(): Promise<void> {
    if (editor.saving || editor.deleting) return;
    const problem = draftProblem(editor.draft);
    if (problem) {
      editor.error = problem;
      return;
    }
    const mailbox = services.mailboxId();
    const editing = editor.mode === 'edit' && Boolean(editor.draft.id);
    const input = buildCalendarEventInput(editor.draft, services.now(), services.timeZone());
    let invites: InviteOutcome | undefined;
    editor.saving = true;
    editor.error = '';
    try {
      if (editing) {
        await services.updateCalendarEvent(mailbox, editor.originalCalendarId || editor.draft.calendarId, editor.draft.id, input);
      } else {
        invites = (await services.createCalendarEvent(mailbox, editor.draft.calendarId, input, createKey)).invites;
      }
      editor.open = false;
      if (!editing) dismissUnconfirmedCreate('event');
      await reloadEvents();
      services.toastSuccess(t(editing ? 'calendar.eventUpdated' : 'calendar.eventCreated'), input.title);
      reportInvites(invites);
    } catch (failure) {
      console.error('Calendar save failed:', failure);
      if (!editing && createUnconfirmed(failure)) {
        // No answer: the event may be there. The editor stays open for the retry under the same key.
        editor.error = t('request.unconfirmed.event');
        reportUnconfirmedCreate('event', save);
      } else {
        editor.error = failureLine(services, failure, t('calendar.saveFailed'));
        if (!answeredNothing(failure)) services.toastError(t(editing ? 'calendar.updateFailed' : 'calendar.createFailed'), editor.error);
      }
    } finally {
      editor.saving = false;
    }
  }

  async function remove(): Promise<void> {
    if (editor.mode !== 'edit' || !editor.draft.id || editor.saving || editor.deleting) return;
    const title = editor.draft.title.trim() || NO_TITLE;
    const confirmed = await services.confirm({
      type: 'danger',
      title: services.t('calendar.deleteEventTitle'),
      message: services.t('calendar.deleteEventBody', { title }),
      confirmText: services.t('calendar.deleteEventConfirm'),
      cancelText: services.t('common.cancel'),
    });
    if (!confirmed) return;
    editor.deleting = true;
    editor.error = '';
    try {
      await services.deleteCalendarEvent(services.mailboxId(), editor.originalCalendarId || editor.draft.calendarId, editor.draft.id);
      editor.open = false;
      await reloadEvents();
      services.toastSuccess(t('calendar.eventDeleted'));
    } catch (failure) {
      console.error('Calendar delete failed:', failure);
      editor.error = failureLine(services, failure, t('calendar.deleteFailed'));
      if (!answeredNothing(failure)) services.toastError(t('calendar.deleteFailed'), editor.error);
    } finally {
      editor.deleting = false;
    }
  }

  return {
    view, anchor, calendars, events, shownEvents, hiddenCalendars, loading, enabled, loadError, now, nowTop, editor,
    start, retry, dispose, reloadEvents, setView, move, goToday, openDay, toggleCalendar, openNewEvent, openEvent, patchDraft, closeEditor,
    save, remove,
  };
}

export type CalendarState = ReturnType<typeof useCalendarState>;
