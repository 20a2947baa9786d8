import { isMobilePlatform } from '@/app/platform';

/** What a phone shell's runtime may offer for touch feedback. */
interface PhoneShellHaptics {
  impact(options: { style: 'light' | 'medium' | 'heavy' }): unknown;
}

type HapticWindow = Window & { PhoneShell?: { Haptics?: PhoneShellHaptics } };

/** A light tick: the phone shell's impact where there is one, else a 10 ms vibration. */
export function hapticTick(win: Window | undefined = typeof window === 'undefined' ? undefined : window): void {
  if (!win) return;
  try {
    const haptics = (win as HapticWindow).PhoneShell?.Haptics;
    if (isMobilePlatform(win) && haptics && typeof haptics.impact === 'function') {
      void Promise.resolve(haptics.impact({ style: 'light' })).catch(() => undefined);
      return;
    }
    win.navigator.vibrate?.(10);
  } catch {
    // Feedback is a nicety; a device that refuses it changes nothing.
  }
}
