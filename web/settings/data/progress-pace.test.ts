import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { PROGRESS_PACE_MS, pacedProgress } from './progress-pace';
import TransferProgress from './TransferProgress.vue';
import { sweepOffset } from './transfer-sweep';

describe('paced transfer progress', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows the first report at once and then only the latest of each pace', () => {
    const shown: number[] = [];
    const progress = pacedProgress((received: number) => shown.push(received));
    progress.report(1);
    for (let received = 2; received <= 50; received++) progress.report(received);
    expect(shown).toEqual([1]);
    vi.advanceTimersByTime(PROGRESS_PACE_MS);
    expect(shown).toEqual([1, 50]);
    // Quiet for longer than a pace: the next report shows at once again.
    vi.advanceTimersByTime(PROGRESS_PACE_MS * 3);
    progress.report(51);
    expect(shown).toEqual([1, 50, 51]);
  });

  it('shows nothing more once stopped', () => {
    const shown: number[] = [];
    const progress = pacedProgress((received: number) => shown.push(received));
    progress.report(1);
    progress.report(2);
    progress.stop();
    vi.advanceTimersByTime(PROGRESS_PACE_MS * 2);
    expect(shown).toEqual([1]);
  });

  it('changes the text and steps the sweeping piece on the same beat, so that both are one frame', async () => {
    // Started off the beat: a timer of its own for each would draw twice per pace.
    vi.setSystemTime(PROGRESS_PACE_MS * 1000 + 30);
    const shown: number[] = [];
    const progress = pacedProgress((received: number) => shown.push(received));
    const bar = mount(TransferProgress, { props: { percent: 0, text: '', sweeping: true } });
    const piece = () => bar.get('[data-part="transfer-sweep"]').attributes('style');
    progress.report(1);
    vi.advanceTimersByTime(40);
    progress.report(2);
    vi.advanceTimersByTime(PROGRESS_PACE_MS - 30 - 40 - 1);
    await bar.vm.$nextTick();
    expect(shown).toEqual([1]);
    expect(piece()).toContain('translateX(-100%)');
    vi.advanceTimersByTime(1);
    await bar.vm.$nextTick();
    expect(shown).toEqual([1, 2]);
    expect(piece()).toContain(`translateX(${sweepOffset(1)}%)`);
    bar.unmount();
  });
});
