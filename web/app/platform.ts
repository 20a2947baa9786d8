// Where the web client runs. Worked out once at start; it never changes while the page lives.
export type Platform = 'desktop' | 'web' | 'ios' | 'android';

/** What a phone shell's native runtime offers the page. */
interface PhoneShellRuntime {
  isNativePlatform(): boolean;
  getPlatform(): string;
}

type PlatformWindow = Window & { ShellBridge?: unknown; PhoneShell?: PhoneShellRuntime };

function currentWindow(): PlatformWindow | undefined {
  return typeof window === 'undefined' ? undefined : (window as PlatformWindow);
}

/**
 * The desktop shell defines its bridge object in every page it serves; its presence is
 * the one desktop test of the client. Nothing on it is called here.
 */
export function isDesktopShell(win: Window | undefined = currentWindow()): boolean {
  const bridge = (win as PlatformWindow | undefined)?.ShellBridge;
  return typeof bridge === 'object' && bridge !== null;
}

function phonePlatform(win: PlatformWindow | undefined): 'ios' | 'android' | null {
  const runtime = win?.PhoneShell;
  if (!runtime) return null;
  try {
    if (!runtime.isNativePlatform()) return null;
    const name = runtime.getPlatform();
    return name === 'ios' || name === 'android' ? name : null;
  } catch {
    // A runtime that cannot answer is treated as a plain browser.
    return null;
  }
}

export function getPlatform(win: Window | undefined = currentWindow()): Platform {
  if (isDesktopShell(win)) return 'desktop';
  return phonePlatform(win as PlatformWindow | undefined) ?? 'web';
}

export function isMobilePlatform(win: Window | undefined = currentWindow()): boolean {
  const platform = getPlatform(win);
  return platform === 'ios' || platform === 'android';
}
