// Device preferences live in local storage. Storage that is missing, blocked or full
// never stops the client: reads give null and failed writes are dropped.

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readLocal(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // A preference that cannot be saved only lasts until the page reloads.
  }
}
