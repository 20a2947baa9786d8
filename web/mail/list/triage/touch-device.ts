/** A coarse pointer (a finger) is the device's main input. */
export function isTouchDevice(win: Window | undefined = typeof window === 'undefined' ? undefined : window): boolean {
  try {
    if (!win || typeof win.matchMedia !== 'function') return false;
    return win.matchMedia('(pointer: coarse)').matches;
  } catch {
    return false;
  }
}
