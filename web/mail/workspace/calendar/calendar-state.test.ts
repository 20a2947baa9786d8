import { afterEach, describe, expect, it, vi } from 'vitest';
import { CreateKey } from '@/api/create-key';
import { ApiError } from '@/api';
import type { CalendarEvent, MailCalendar } from './calendar-types';
import { useCalendarState, type CalendarServices } from './calendar-state';

const NOW = new Date(2026, 2, 10, 10, 15);

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

function services(overrides: Partial<CalendarServices> = {}) {
  const calls = {
    toasts: [] as [string, string, string?][],
    confirmations: [] as unknown[],
  };
  const base: CalendarServices = {
    mailboxId: () => 'mb1',
    getCalendars: vi.fn(async () => ({ calendars: [{ id: 'work', name: 'Work', isDefault: true }] as MailCalendar[], enabled: true })),
    getCalendarEvents: vi.fn(async () => ({ events: [] as CalendarEvent[] })),
    createCalendarEvent: vi.fn(async () => ({ invites: { sent: 0, failed: 0 } })),
    updateCalendarEvent: vi.fn(async () => ({})),
    deleteCalendarEvent: vi.fn(async () => ({})),
    confirm: vi.fn(async (options) => {
      calls.confirmations.push(options);
      return true;
    }),
    toastSuccess: (title, message) => void calls.toasts.push(['success', title, message]),
    toastError: (title, message) => void calls.toasts.push(['error', title, message]),
    toastWarning: (title, message) => void calls.toasts.push(['warning', title, message]),
    t: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    now: () => NOW,
    timeZone: () => 'Europe/Berlin',
    ...overrides,
  };
  return { services: base, calls };
}

const ev = (id: string, calendarId: string, title = id): CalendarEvent => ({ id, calendarId, title, start: '2026-03-10T09:00:00', duration: 'PT1H' });

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('loading the calendars and their events', () => {
  it('a server without calendars leaves only the notice: no events are asked for', async () => {
    const { services: s } = services({ getCalendars: vi.fn(async () => ({ calendars: [], enabled: false })) });
    const state = useCalendarState(s);
    await state.start();
    expect([state.enabled.value, state.calendars.value, state.loading.value]).toEqual([false, [], false]);
    expect(s.getCalendarEvents).not.toHaveBeenCalled();
    state.dispose();
  });

  it('is busy from the start until the calendars and the range\'s events are in; a refused list or no mailbox ends it too', async () => {
    const events = deferred<{ events: CalendarEvent[] }>();
    const { services: s } = services({ getCalendarEvents: vi.fn(() => events.promise) });
    const state = useCalendarState(s);
    expect(state.loading.value).toBe(true);
    const started = state.start();
    await vi.waitFor(() => expect(s.getCalendarEvents).toHaveBeenCalled());
    // The calendars are in, the events not yet.
    expect(state.loading.value).toBe(true);
    events.resolve({ events: [ev('a', 'work')] });
    await started;
    expect(state.loading.value).toBe(false);
    state.dispose();

    for (const overrides of [{ getCalendars: vi.fn(async () => Promise.reject(new Error('Mailbox offline'))) }, { mailboxId: () => '' }]) {
      const other = useCalendarState(services(overrides).services);
      await other.start();
      expect(other.loading.value).toBe(false);
      other.dispose();
    }
  });

  it('a failed calendar list shows its message and leaves the state unknown', async () => {
    const { services: s } = services({ getCalendars: vi.fn(async () => Promise.reject(new Error('Mailbox offline'))) });
    const state = useCalendarState(s);
    await state.start();
    expect([state.loadError.value, state.enabled.value, state.calendars.value]).toEqual(['Mailbox offline', null, []]);
    state.dispose();
  });

  it('asks the default calendar first, keeps a shared event once, and shows the others when one calendar fails', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const replies: Record<string, () => Promise<{ events: CalendarEvent[] }>> = {
      team: async () => ({ events: [ev('shared', 'team', 'From team'), ev('t1', 'team')] }),
      broken: async () => Promise.reject(new Error('boom')),
      home: async () => ({ events: [ev('shared', 'home', 'From home'), { ...ev('', 'home'), id: '' }, { ...ev('', 'home', 'x'), id: '' }] }),
    };
    const { services: s } = services({
      getCalendars: vi.fn(async () => ({
        calendars: [{ id: 'team', name: 'Team' }, { id: 'broken', name: 'Broken' }, { id: 'home', name: 'Home', isDefault: true }],
        enabled: true,
      })),
      getCalendarEvents: vi.fn(async (_mb: string, id: string) => replies[id]()),
    });
    const state = useCalendarState(s);
    await state.start();
    expect(vi.mocked(s.getCalendarEvents).mock.calls.map((call) => call[1])).toEqual(['home', 'team', 'broken']);
    expect(state.events.value.map((e) => `${e.id}:${e.title}`)).toEqual(['shared:From home', ':', ':x', 't1:t1']);
    expect(console.error).toHaveBeenCalledWith('Failed to load events for calendar Broken:', expect.any(Error));
    // The missing events are not passed off as an empty calendar.
    expect(state.loadError.value).toBe("Couldn't load the events of Broken. boom");
    // The month of March 2026 as seen from this zone, asked in full.
    expect(vi.mocked(s.getCalendarEvents).mock.calls[0].slice(2)).toEqual(
      [`${new Date(2026, 1, 22).toISOString().slice(0, 10)}T00:00:00Z`, `${new Date(2026, 3, 6).toISOString().slice(0, 10)}T23:59:59Z`],
    );
    state.dispose();
  });

  it.each([
    ['the calendar list', { getCalendars: vi.fn().mockRejectedValueOnce(new Error('Mailbox offline')).mockResolvedValue({ calendars: [{ id: 'work', name: 'Work' }], enabled: true }) }, 'Mailbox offline'],
    ['the events', { getCalendarEvents: vi.fn().mockRejectedValueOnce(new Error('Events store offline')).mockResolvedValue({ events: [ev('e1', 'work')] }) }, "Couldn't load the events of Work. Events store offline"],
  ])('Retry after a failed load of %s loads it again and clears the failure', async (_what, overrides, shown) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { services: s } = services(overrides as Partial<CalendarServices>);
    const state = useCalendarState(s);
    await state.start();
    expect(state.loadError.value).toBe(shown);
    await state.retry();
    expect([state.loadError.value, state.calendars.value.map((c) => c.id)]).toEqual(['', ['work']]);
    state.dispose();
  });

  it('a reply for a range already left behind does not replace the newer one', async () => {
    const slow = deferred<{ events: CalendarEvent[] }>();
    let call = 0;
    const { services: s } = services({
      getCalendarEvents: vi.fn(() => (++call === 2 ? slow.promise : Promise.resolve({ events: [ev(`e${call}`, 'work')] }))),
    });
    const state = useCalendarState(s);
    await state.start();
    state.move(1);
    state.move(1);
    await vi.waitFor(() => expect(state.events.value.map((e) => e.id)).toEqual(['e3']));
    slow.resolve({ events: [ev('stale', 'work')] });
    await Promise.resolve();
    await Promise.resolve();
    expect(state.events.value.map((e) => e.id)).toEqual(['e3']);
    expect(state.loading.value).toBe(false);
    state.dispose();
  });

  it('hidden calendars keep their events loaded but out of view', async () => {
    const { services: s } = services({ getCalendarEvents: vi.fn(async () => ({ events: [ev('a', 'work'), ev('b', 'home')] })) });
    const state = useCalendarState(s);
    await state.start();
    state.toggleCalendar('work');
    expect([state.events.value.length, state.shownEvents.value.map((e) => e.id)]).toEqual([2, ['b']]);
    state.toggleCalendar('work');
    expect(state.shownEvents.value).toHaveLength(2);
    state.dispose();
  });

  it('moves the current-time line every minute until disposed', async () => {
    vi.useFakeTimers();
    let now = new Date(2026, 2, 10, 10, 15);
    const { services: s } = services({ now: () => now });
    const state = useCalendarState(s);
    await state.start();
    expect(state.nowTop.value).toBe(492);
    now = new Date(2026, 2, 10, 11, 0);
    vi.advanceTimersByTime(59_999);
    expect(state.nowTop.value).toBe(492);
    vi.advanceTimersByTime(1);
    expect(state.nowTop.value).toBe(528);
    state.dispose();
    now = new Date(2026, 2, 10, 12, 0);
    vi.advanceTimersByTime(120_000);
    expect(state.nowTop.value).toBe(528);
  });
});

describe('saving and deleting events', () => {
  async function opened(overrides: Partial<CalendarServices> = {}) {
    const made = services(overrides);
    const state = useCalendarState(made.services);
    await state.start();
    return { ...made, state };
  }

  it.each([
    [{ sent: 2, failed: 0 }, [['success', '2 invites sent', undefined]]],
    [{ sent: 1, failed: 0 }, [['success', '1 invite sent', undefined]]],
    [{ sent: 1, failed: 1 }, [['error', '1 sent, 1 failed', 'Check SMTP logs']]],
    [{ sent: 0, failed: 2 }, [['error', 'Invite dispatch failed', '2 recipients could not be notified']]],
    [{ sent: 0, failed: 1 }, [['error', 'Invite dispatch failed', '1 recipient could not be notified']]],
    [{ sent: 0, failed: 0 }, []],
    [undefined, []],
  ])('a created event with invites %o reports them after "Event created"', async (invites, inviteToasts) => {
    const { state, services: s, calls } = await opened({ createCalendarEvent: vi.fn(async () => ({ invites })) });
    state.openNewEvent(new Date(2026, 2, 12, 9));
    state.patchDraft({ title: 'Planning', participantsInput: 'a@example.com b@example.com' });
    await state.save();
    expect(s.createCalendarEvent).toHaveBeenCalledWith('mb1', 'work', expect.objectContaining({
      title: 'Planning', start: '2026-03-12T09:00:00', durationMinutes: 60, sendInvites: true, timeZone: 'Europe/Berlin',
      participants: [{ email: 'a@example.com' }, { email: 'b@example.com' }],
    }), expect.any(CreateKey));
    expect(calls.toasts).toEqual([['success', 'Event created', 'Planning'], ...inviteToasts]);
    expect([state.editor.open, state.editor.saving]).toEqual([false, false]);
    // The list was loaded again after the creation.
    expect(s.getCalendarEvents).toHaveBeenCalledTimes(2);
  });

  it.each([
    [{ calendarId: '' }, 'Pick a calendar'],
    [{ title: ' ' }, 'Title is required'],
  ])('a draft with %o is not sent and says why', async (patch, problem) => {
    const { state, services: s } = await opened();
    state.openNewEvent();
    state.patchDraft({ title: 'x', ...patch });
    await state.save();
    expect([state.editor.open, state.editor.error]).toEqual([true, problem]);
    expect(s.createCalendarEvent).not.toHaveBeenCalled();
  });

  it('an edit is sent to the calendar the event lives in', async () => {
    const { state, services: s, calls } = await opened();
    state.openEvent({ ...ev('e1', 'work', 'Standup'), participants: [{ email: 'a@example.com' }] });
    state.patchDraft({ title: 'Standup moved', calendarId: 'home' });
    await state.save();
    expect(s.updateCalendarEvent).toHaveBeenCalledWith('mb1', 'work', 'e1', expect.objectContaining({ title: 'Standup moved', sendInvites: false }));
    expect(calls.toasts).toEqual([['success', 'Event updated', 'Standup moved']]);
  });

  it.each([
    ['create', new Error('Calendar is read-only'), 'Calendar is read-only', 'Create failed'],
    ['edit', new Error(''), 'Save failed', 'Update failed'],
  ])('a failed %s stays in the editor with the message', async (mode, failure, line, toastTitle) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const reject = vi.fn(async () => Promise.reject(failure));
    const { state, calls } = await opened({ createCalendarEvent: reject, updateCalendarEvent: reject });
    if (mode === 'create') state.openNewEvent();
    else state.openEvent(ev('e1', 'work'));
    state.patchDraft({ title: 'T' });
    await state.save();
    expect([state.editor.open, state.editor.error, state.editor.saving]).toEqual([true, line, false]);
    expect(calls.toasts).toEqual([['error', toastTitle, line]]);
    expect(console.error).toHaveBeenCalledWith('Calendar save failed:', failure);
  });

  it.each([
    ['edit', (state: Awaited<ReturnType<typeof opened>>['state']) => state.save()],
    ['delete', (state: Awaited<ReturnType<typeof opened>>['state']) => state.remove()],
  ])('a lost answer to an %s says no answer came, never that it failed', async (_mode, act) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const lost = vi.fn(async () => Promise.reject(Object.assign(new ApiError('Request timed out'), { outcome: 'unknown' as const })));
    const { state, calls } = await opened({ updateCalendarEvent: lost, deleteCalendarEvent: lost });
    state.openEvent(ev('e1', 'work', 'Standup'));
    await act(state);
    expect(state.editor.error).toBe('No answer from the mail service');
    expect(calls.toasts).toEqual([['warning', 'No answer from the mail service', 'It may have made the change all the same: what you see now is what it holds.']]);
  });

  it('a second save while the first is on its way sends nothing more', async () => {
    const pending = deferred<{ invites: { sent: number; failed: number } }>();
    const { state, services: s } = await opened({ createCalendarEvent: vi.fn(() => pending.promise) });
    state.openNewEvent();
    state.patchDraft({ title: 'Once' });
    const first = state.save();
    await state.save();
    pending.resolve({ invites: { sent: 0, failed: 0 } });
    await first;
    expect(s.createCalendarEvent).toHaveBeenCalledTimes(1);
  });

  it('deletes after the danger confirmation, naming the event', async () => {
    const { state, services: s, calls } = await opened();
    state.openEvent(ev('e1', 'work', '  '));
    await state.remove();
    expect(calls.confirmations).toEqual([{
      type: 'danger', title: 'calendar.deleteEventTitle', message: 'calendar.deleteEventBody {"title":"(No title)"}',
      confirmText: 'calendar.deleteEventConfirm', cancelText: 'common.cancel',
    }]);
    expect(s.deleteCalendarEvent).toHaveBeenCalledWith('mb1', 'work', 'e1');
    expect(state.editor.open).toBe(false);
    expect(calls.toasts).toEqual([['success', 'Event deleted', undefined]]);
  });

  it('keeps the event when the confirmation is declined, and reports a failed delete', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { state, services: s, calls } = await opened({
      confirm: vi.fn().mockResolvedValueOnce(false).mockResolvedValueOnce(true),
      deleteCalendarEvent: vi.fn(async () => Promise.reject(new Error('Event not found'))),
    });
    state.openEvent(ev('e1', 'work', 'Dentist'));
    await state.remove();
    expect(s.deleteCalendarEvent).not.toHaveBeenCalled();
    await state.remove();
    expect([state.editor.open, state.editor.error]).toEqual([true, 'Event not found']);
    expect(calls.toasts).toEqual([['error', 'Delete failed', 'Event not found']]);
  });
});
