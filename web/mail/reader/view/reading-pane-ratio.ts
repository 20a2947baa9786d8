// The list's share of the reading pane, per mode, kept on this device.
import { deviceStorage } from '@/data/storage';

export type ReadingPaneMode = 'none' | 'right' | 'below';

export const READING_PANE_RATIO_KEY = 'velmora.readingPane.ratio.';
export const MIN_RATIO = 15;
export const MAX_RATIO = 80;

export function defaultRatio(mode: string): number {
  return mode === 'below' ? 50 : 40;
}

/** The stored ratio when it is a number from 15 to 80, else the mode's default. */
export function readRatio(mode: string, storage: Pick<Storage, 'getItem'> | undefined = deviceStorage()): number {
  try {
    const raw = storage?.getItem(READING_PANE_RATIO_KEY + mode);
    const value = raw === null || raw === undefined || raw.trim() === '' ? Number.NaN : Number(raw);
    return Number.isFinite(value) && value >= MIN_RATIO && value <= MAX_RATIO ? value : defaultRatio(mode);
  } catch {
    return defaultRatio(mode);
  }
}

export function storeRatio(mode: string, ratio: number, storage: Pick<Storage, 'setItem'> | undefined = deviceStorage()): void {
  try {
    storage?.setItem(READING_PANE_RATIO_KEY + mode, String(Math.round(ratio)));
  } catch {
    // The ratio still applies until the page goes.
  }
}

/** The ratio for a pointer at `offset` along a pane of `length`, kept within 15..80. */
export function ratioFromPointer(offset: number, length: number): number {
  if (!(length > 0)) return MIN_RATIO;
  return Math.min(MAX_RATIO, Math.max(MIN_RATIO, (offset / length) * 100));
}
