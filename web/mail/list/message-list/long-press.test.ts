import { afterEach, describe, expect, it, vi } from 'vitest';
import { CLICK_BLOCK_MS, createLongPress, longPressMs } from './long-press';

const touch = (fingers: number) => ({ touches: { length: fingers } }) as unknown as TouchEvent;

describe('long press', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('fires after the hold, blocks clicks for a while and buzzes 15 ms without a phone shell', () => {
    vi.useFakeTimers();
    const vibrate = vi.fn();
    Object.defineProperty(navigator, 'vibrate', { value: vibrate, configurable: true });
    const press = createLongPress(() => Date.now());
    const fired = vi.fn();
    press.start(touch(1), fired);
    vi.advanceTimersByTime(longPressMs - 1);
    expect(fired).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(fired).toHaveBeenCalledTimes(1);
    expect(vibrate).toHaveBeenCalledWith(15);
    expect(press.blocksClick()).toBe(true);
    vi.advanceTimersByTime(CLICK_BLOCK_MS);
    expect(press.blocksClick()).toBe(false);
  });

  it.each([
    ['a lifted or moved finger', 1, true],
    ['a two-finger touch', 2, false],
  ])('does not fire for %s', (_name, fingers, cancel) => {
    vi.useFakeTimers();
    const press = createLongPress();
    const fired = vi.fn();
    press.start(touch(fingers), fired);
    vi.advanceTimersByTime(200);
    if (cancel) press.cancel();
    vi.advanceTimersByTime(longPressMs);
    expect(fired).not.toHaveBeenCalled();
    expect(press.blocksClick()).toBe(false);
  });

  it('ignores a device that refuses to vibrate', () => {
    vi.useFakeTimers();
    Object.defineProperty(navigator, 'vibrate', {
      value: () => {
        throw new Error('refused');
      },
      configurable: true,
    });
    const fired = vi.fn();
    createLongPress().start(touch(1), fired);
    expect(() => vi.advanceTimersByTime(longPressMs)).not.toThrow();
    expect(fired).toHaveBeenCalled();
  });
});
