import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PROGRESS_PACE_MS, pacedProgress } from './progress-pace';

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
});
