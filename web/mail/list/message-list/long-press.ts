// Long press on touch rows: a one-finger touch held still selects the row and briefly blocks
// the click that the lifted finger would otherwise send.
import { isMobilePlatform } from '@/app/platform';

export const longPressMs = 450;
export const CLICK_BLOCK_MS = 700;

type PhoneShellWindow = Window & {
  PhoneShell?: { Haptics?: { impact(options: { style: 'medium' }): unknown } };
};

/** A medium impact through the phone shell, else a 15 ms vibration; refusals are ignored. */
export function mediumHaptic(win: Window | undefined = typeof window === 'undefined' ? undefined : window): void {
  if (!win) return;
  try {
    const haptics = (win as PhoneShellWindow).PhoneShell?.Haptics;
    if (isMobilePlatform(win) && haptics && typeof haptics.impact === 'function') {
      void Promise.resolve(haptics.impact({ style: 'medium' })).catch(() => undefined);
      return;
    }
    win.navigator.vibrate?.(15);
  } catch {
    // A device without feedback is fine.
  }
}

export interface LongPressTracker {
  start(event: TouchEvent, onFire: () => void): void;
  cancel(): void;
  /** True while row clicks are to be ignored after a long press. */
  blocksClick(now?: number): boolean;
}

export function createLongPress(now: () => number = () => Date.now()): LongPressTracker {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let blockUntil = 0;
  const cancel = (): void => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return {
    start(event, onFire) {
      cancel();
      if (event.touches.length !== 1) return;
      timer = setTimeout(() => {
        timer = null;
        blockUntil = now() + CLICK_BLOCK_MS;
        onFire();
        mediumHaptic();
      }, longPressMs);
    },
    cancel,
    blocksClick(at = now()) {
      return at < blockUntil;
    },
  };
}
