// The page's way to the desktop shell: ShellBridge.invoke for commands and
// ShellChannel for streamed replies. Both exist only in pages the shell serves.

/** What the updater and the menu need of the shell: one call, one channel. */
export interface NativeBridge {
  invoke<T = unknown>(key: string, args?: Record<string, unknown>): Promise<T>;
  /** A channel argument whose messages reach `onMessage`. */
  channel(onMessage: (message: unknown) => void): unknown;
}

interface ShellWindow {
  ShellBridge?: { invoke(key: string, args?: unknown): Promise<unknown> };
  ShellChannel?: new (onmessage?: (message: unknown) => void) => unknown;
}

/** The bridge of the running page, looked up at each call so tests can swap it. */
export const pageBridge: NativeBridge = {
  invoke<T>(key: string, args: Record<string, unknown> = {}): Promise<T> {
    const bridge = (window as unknown as ShellWindow).ShellBridge;
    if (!bridge) return Promise.reject(new Error('the desktop shell is not available'));
    return bridge.invoke(key, args) as Promise<T>;
  },
  channel(onMessage) {
    const Channel = (window as unknown as ShellWindow).ShellChannel;
    if (!Channel) throw new Error('the desktop shell is not available');
    return new Channel(onMessage);
  },
};

/** Windows is known by the word in the web view's user-agent text. */
export function isWindowsUserAgent(userAgent: string): boolean {
  return /windows/i.test(userAgent);
}

export function isMacUserAgent(userAgent: string): boolean {
  return /mac/i.test(userAgent);
}

/** A catalogue lookup: key and parameters to text. */
export type Translate = (key: string, params?: Record<string, unknown>) => string;
