import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { readLocalDateTime, snoozePresets } from './snooze-presets';
import SnoozePicker from './SnoozePicker.vue';

// New York: daylight saving starts on Sunday 8 March 2026 and ends on Sunday 1 November 2026.
// Set before the case table below builds its local times.
const zone = process.env.TZ;
process.env.TZ = 'America/New_York';
afterAll(() => {
  process.env.TZ = zone;
});
afterEach(() => {
  vi.useRealTimers();
});

/** Local wall time as "YYYY-MM-DD HH:MM". */
function wall(date: Date | null): string | null {
  if (!date) return null;
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

function presetTimes(now: Date): Record<string, string | null> {
  return Object.fromEntries(snoozePresets(now, 'No date').map((preset) => [preset.key, wall(preset.compute())]));
}

describe('snooze presets', () => {
  it.each([
    // now (local), later today, tomorrow, this weekend, next week
    ['Saturday 16:00 before the spring change', new Date(2026, 2, 7, 16), '2026-03-08 15:00', '2026-03-08 08:00', '2026-03-14 08:00', '2026-03-09 08:00'],
    ['Saturday morning', new Date(2026, 2, 7, 9), '2026-03-07 15:00', '2026-03-08 08:00', '2026-03-14 08:00', '2026-03-09 08:00'],
    ['Sunday of the spring change', new Date(2026, 2, 8, 10), '2026-03-08 15:00', '2026-03-09 08:00', '2026-03-14 08:00', '2026-03-09 08:00'],
    ['Monday', new Date(2026, 2, 9, 12), '2026-03-09 15:00', '2026-03-10 08:00', '2026-03-14 08:00', '2026-03-16 08:00'],
    ['exactly 15:00 Friday', new Date(2026, 2, 13, 15), '2026-03-14 15:00', '2026-03-14 08:00', '2026-03-14 08:00', '2026-03-16 08:00'],
    ['Saturday before the autumn change', new Date(2026, 9, 31, 20), '2026-11-01 15:00', '2026-11-01 08:00', '2026-11-07 08:00', '2026-11-02 08:00'],
    ['New Year\'s Eve, Thursday', new Date(2026, 11, 31, 23, 30), '2027-01-01 15:00', '2027-01-01 08:00', '2027-01-02 08:00', '2027-01-04 08:00'],
  ])('%s', (_, now, later, tomorrow, weekend, nextWeek) => {
    expect(presetTimes(now)).toEqual({
      'later-today': later,
      tomorrow,
      'this-weekend': weekend,
      'next-week': nextWeek,
      someday: null,
    });
  });

  it('keeps 08:00 on the far side of a daylight-saving change', () => {
    const [, tomorrow] = snoozePresets(new Date(2026, 2, 7, 22), '');
    // 8 March 08:00 is already summer time: 12:00 UTC, not 13:00.
    expect(tomorrow.compute()!.toISOString()).toBe('2026-03-08T12:00:00.000Z');
  });

  it.each([
    ['2026-03-08T02:30', null],
    ['2026-02-30T10:00', null],
    ['tomorrow', null],
    ['2026-05-01T09:15', '2026-05-01 09:15'],
  ])('reads the custom time %s', (text, expected) => {
    expect(wall(readLocalDateTime(text))).toBe(expected);
  });
});

describe('SnoozePicker', () => {
  const mountPicker = () => mount(SnoozePicker, { props: { open: true }, global: { plugins: [i18n] } });

  it('works its presets out again at each opening', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 2, 9, 23, 50));
    const wrapper = mountPicker();
    await wrapper.setProps({ open: false });
    vi.setSystemTime(new Date(2026, 2, 10, 0, 10));
    await wrapper.setProps({ open: true });
    await wrapper.find('[data-preset="tomorrow"]').trigger('click');
    expect(wrapper.emitted('snooze')).toEqual([[new Date(2026, 2, 11, 8).toISOString()]]);
    expect(wrapper.emitted('close')).toHaveLength(1);
  });

  it('lists the presets with their hints and says that Someday is not available', async () => {
    const wrapper = mountPicker();
    expect(wrapper.findAll('.snooze-preset span:first-child').map((label) => label.text())).toEqual([
      'Later today',
      'Tomorrow',
      'This weekend',
      'Next week',
      'Someday',
    ]);
    const someday = wrapper.find('[data-preset="someday"]');
    expect(someday.find('.snooze-hint').text()).toBe('Not available');
    expect(someday.attributes('disabled')).toBeDefined();
    expect(someday.attributes('title')).toContain('pick a day instead');
    await someday.trigger('click');
    expect(wrapper.emitted('snooze')).toBeUndefined();
    expect(wrapper.emitted('close')).toBeUndefined();
  });

  it('snoozes to a picked local time, past ones too, and ignores one that is not a time', async () => {
    const wrapper = mountPicker();
    const confirm = wrapper.find('.snooze-confirm');
    expect(confirm.attributes('disabled')).toBeDefined();
    await wrapper.find('.snooze-custom').setValue('2020-01-02T03:04');
    await confirm.trigger('click');
    expect(wrapper.emitted('snooze')).toEqual([[new Date(2020, 0, 2, 3, 4).toISOString()]]);
    expect(wrapper.emitted('close')).toHaveLength(1);
  });

  it('cancels and keeps its clicks to itself', async () => {
    const outside = vi.fn();
    document.addEventListener('click', outside);
    const wrapper = mount(SnoozePicker, { props: { open: true }, global: { plugins: [i18n] }, attachTo: document.body });
    await wrapper.find('h3').trigger('click');
    expect(outside).not.toHaveBeenCalled();
    await wrapper.find('.snooze-cancel').trigger('click');
    await wrapper.find('.snooze-custom').trigger('keydown', { key: 'Escape' });
    expect(wrapper.emitted('close')).toHaveLength(2);
    expect(wrapper.emitted('snooze')).toBeUndefined();
    document.removeEventListener('click', outside);
    wrapper.unmount();
  });
});
