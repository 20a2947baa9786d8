// The hard reload: a fresh address so that no cache between here and the server answers with
// the page that is being replaced.
import { isDesktopShell } from '../platform';

/** Where the hard reload goes: the shell's start page, or the current address with `_u` set. */
export function hardReloadAddress(href: string, now: number, desktop: boolean): string {
  if (desktop) return `/?_u=${now}`;
  const url = new URL(href);
  url.searchParams.set('_u', String(now));
  return url.toString();
}

export function reloadWebApp(win: Window = window, now: () => number = Date.now): void {
  const desktop = isDesktopShell(win) || 'ShellChannel' in win;
  try {
    win.location.replace(hardReloadAddress(win.location.href, now(), desktop));
  } catch {
    win.location.reload();
  }
}
