// Times the web update manager keeps between page loads, as decimal milliseconds since the epoch.

export const LAST_UPDATE_CHECK_KEY = 'velmora.lastUpdateCheck';
export const LAST_UPDATED_AT_KEY = 'velmora.lastUpdatedAt';
export const LAST_WEEKLY_FRESHEN_KEY = 'velmora.lastWeeklyFreshen';
/** Session storage: set when a weekly refresh or a repair rebuilt the cache, read by the reloaded page. */
export const SHELL_REBUILD_AT_KEY = 'velmora.shellRebuildAt';

type Readable = Pick<Storage, 'getItem'>;
type Writable = Pick<Storage, 'setItem'>;

/** A stored time; 0 when absent, unreadable or the storage itself is blocked. */
export function readStamp(storage: Readable | null | undefined, key: string): number {
  try {
    const raw = storage?.getItem(key);
    if (!raw) return 0;
    const value = Number(raw);
    return Number.isFinite(value) && value > 0 ? value : 0;
  } catch {
    return 0;
  }
}

export function writeStamp(storage: Writable | null | undefined, key: string, value: number): void {
  try {
    storage?.setItem(key, String(value));
  } catch {
    // A full or blocked storage only loses the stamp; the update work goes on.
  }
}
