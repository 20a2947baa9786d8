// Where the web client runs: the desktop shell announces itself by its bridge object.
export type Platform = 'desktop' | 'web' | 'ios' | 'android';

export function isDesktopShell(win: Window = window): boolean {
  return typeof (win as unknown as { ShellBridge?: unknown }).ShellBridge === 'object'
    && (win as unknown as { ShellBridge?: unknown }).ShellBridge !== null;
}
