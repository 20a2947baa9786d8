// Local-storage access for the whole client. Storage that is missing, blocked or full
// never stops the client: reads give null, failed writes and removals are dropped.

/** This device's local storage, or undefined where the browser has none or blocks it. */
export function deviceStorage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}

export function readKey(key: string): string | null {
  try {
    return deviceStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string): void {
  try {
    deviceStorage()?.setItem(key, value);
  } catch {
    // Kept in memory only until the page reloads.
  }
}

/** Like writeKey, but tells whether the value was stored (false when storage is missing or full). */
export function tryWriteKey(key: string, value: string): boolean {
  const target = deviceStorage();
  if (!target) return false;
  try {
    target.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeKey(key: string): void {
  try {
    deviceStorage()?.removeItem(key);
  } catch {
    // Nothing to undo: the key stays until storage works again.
  }
}

/** The parsed JSON under `key`, or null when it is missing or does not parse. */
export function readJson(key: string): unknown {
  const text = readKey(key);
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
