import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import TransferProgress from './TransferProgress.vue';
import { SWEEP_STEP_MS, SWEEP_STEPS, sweepOffset } from './transfer-sweep';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const offsetOf = (view: ReturnType<typeof mount>) => view.get('[data-part="transfer-sweep"]').attributes('style');

describe('the transfer bar', () => {
  it('sweeps the piece across the track in steps, from just before it to just past it, and again', async () => {
    const view = mount(TransferProgress, { props: { percent: 0, text: '1.0 MB downloaded', sweeping: true } });
    expect(offsetOf(view)).toContain('translateX(-100%)');
    vi.advanceTimersByTime(SWEEP_STEP_MS);
    await view.vm.$nextTick();
    expect(offsetOf(view)).toContain(`translateX(${sweepOffset(1)}%)`);
    vi.advanceTimersByTime(SWEEP_STEP_MS * (SWEEP_STEPS - 1));
    await view.vm.$nextTick();
    expect(offsetOf(view)).toContain('translateX(-100%)');
    // The last step before the start again leaves the piece outside the track.
    expect(sweepOffset(SWEEP_STEPS)).toBeCloseTo(100 / 0.3);
  });

  it('runs no timer while the bar is filled, and none once it is gone', async () => {
    const view = mount(TransferProgress, { props: { percent: 40, text: '40 B of 100 B', sweeping: false } });
    expect(vi.getTimerCount()).toBe(0);
    expect(view.get('[data-part="progress-percent"]').text()).toBe('40%');
    await view.setProps({ sweeping: true });
    expect(vi.getTimerCount()).toBe(1);
    await view.setProps({ sweeping: false });
    expect(vi.getTimerCount()).toBe(0);
    await view.setProps({ sweeping: true });
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
