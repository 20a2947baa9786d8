import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { i18n } from '@/i18n';
import type { CalendarEvent, MailCalendar } from './calendar-types';

const api = vi.hoisted(() => ({
  getCalendars: vi.fn(),
  getCalendarEvents: vi.fn(),
  createCalendarEvent: vi.fn(),
  updateCalendarEvent: vi.fn(),
  deleteCalendarEvent: vi.fn(),
}));
vi.mock('@/api', () => ({ mailApi: api }));

const { default: MailCalendarView } = await import('./MailCalendarView.vue');

const ev = (id: string, start: string, fields: Partial<CalendarEvent> = {}): CalendarEvent => ({ id, calendarId: 'work', title: id, start, duration: 'PT1H', ...fields });

async function mountView(events: CalendarEvent[], calendars: MailCalendar[] = [{ id: 'work', name: 'Work', isDefault: true }], enabled = true) {
  api.getCalendars.mockResolvedValue({ calendars, enabled });
  api.getCalendarEvents.mockResolvedValue({ events });
  const view = mount(MailCalendarView, { props: { mailboxId: 'mb1' }, global: { plugins: [i18n] }, attachTo: document.body });
  await flushPromises();
  return view;
}

afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
  document.body.innerHTML = '';
});

describe('the calendar view', () => {
  it('shows only the notice when the server offers no calendars', async () => {
    const view = await mountView([], [], false);
    expect(view.find('.calendar-disabled').text()).toContain('Calendar not available');
    expect(view.find('.calendar-create').exists()).toBe(false);
    expect(view.find('.calendar-month').exists()).toBe(false);
    expect(api.getCalendarEvents).not.toHaveBeenCalled();
    view.unmount();
  });

  it('opens a busy day in the day view, an empty day as a new event at 09:00, and a chip in the editor', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 10, 14, 0));
    const five = ['08', '09', '10', '11', '12'].map((hour) => ev(`e${hour}`, `2026-03-12T${hour}:00:00`));
    const view = await mountView(five);
    const busy = view.find('.calendar-cell[data-date="2026-03-12"]');
    expect(busy.findAll('.calendar-chip')).toHaveLength(3);
    expect(busy.find('.calendar-more').text()).toBe('+2 more');

    await busy.findAll('.calendar-chip')[1].trigger('click');
    expect(view.find('.calendar-editor h2').text()).toBe('Edit event');
    expect((view.find('#calendar-event-title').element as HTMLInputElement).value).toBe('e09');
    await view.find('.calendar-editor-close').trigger('click');

    await view.find('.calendar-cell[data-date="2026-03-13"]').trigger('click');
    expect(view.find('.calendar-editor h2').text()).toBe('New event');
    expect((view.find('#calendar-event-start').element as HTMLInputElement).value).toBe('2026-03-13T09:00');
    await view.find('.calendar-editor-backdrop').trigger('click');
    expect(view.find('.calendar-editor').exists()).toBe(false);

    await busy.trigger('click');
    await flushPromises();
    expect(view.find('.calendar-title').text()).toBe('Thursday, March 12, 2026');
    expect(view.find('.calendar-time-grid').attributes('data-columns')).toBe('1');
    expect(view.findAll('.calendar-event-box')).toHaveLength(5);
    expect(api.getCalendarEvents).toHaveBeenLastCalledWith('mb1', 'work', expect.stringMatching(/^2026-03-1[01]T00:00:00Z$/), expect.stringMatching(/^2026-03-1[34]T23:59:59Z$/));
    view.unmount();
  });

  it('hides and shows a calendar\'s events with its chip', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 10, 14, 0));
    const view = await mountView(
      [ev('a', '2026-03-12T09:00:00'), ev('b', '2026-03-12T10:00:00', { calendarId: 'home' })],
      [{ id: 'work', name: 'Work', isDefault: true }, { id: 'home', name: 'Home' }],
    );
    const chips = () => view.findAll('.calendar-cell[data-date="2026-03-12"] .calendar-chip').map((chip) => chip.attributes('data-event-id'));
    expect(chips()).toEqual(['a', 'b']);
    await view.find('.calendar-toggle[data-calendar-id="home"]').trigger('click');
    expect(chips()).toEqual(['a']);
    expect(view.find('.calendar-toggle[data-calendar-id="home"]').classes()).toContain('line-through');
    await view.find('.calendar-toggle[data-calendar-id="home"]').trigger('click');
    expect(chips()).toEqual(['a', 'b']);
    view.unmount();
  });
});
