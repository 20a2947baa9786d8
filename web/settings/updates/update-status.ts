// What the app-updates section says about the running build and the desktop updater.
import type { DesktopUpdateState } from '@/app/updater';
import type { WebUpdateStatus } from '@/app/web-update';

export type Translate = (key: string, params?: Record<string, unknown>) => string;

/** A time in the user's local date and time format; null for a missing or unreadable one. */
export function localDateTime(value: number | string | null | undefined, locale?: string): string | null {
  if (value === null || value === undefined || value === '') return null;
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleString(locale);
}

/** The status line of the desktop shell, following the updater's state as it changes. */
export function desktopStatusLine(state: Pick<DesktopUpdateState, 'error' | 'downloading' | 'installing' | 'available' | 'version'>, t: Translate): string {
  const version = state.version ?? '';
  if (state.error) return state.error;
  if (state.downloading || state.installing) return t('appUpdates.desktopDownloading', { version });
  if (state.available) return t('appUpdates.desktopUpdateFound', { version });
  return t('appUpdates.desktopUpToDate');
}

/** The status line of the web build after a check here: the text, and whether it reports a failure. */
export function webStatusLine(status: WebUpdateStatus, updateAvailable: boolean, t: Translate): { text: string; failed: boolean } {
  if (status === 'error') return { text: t('appUpdates.checkFailed'), failed: true };
  if (updateAvailable) return { text: t('appUpdates.updateReady'), failed: false };
  if (status === 'uptodate') return { text: t('appUpdates.upToDate'), failed: false };
  return { text: '', failed: false };
}

/** "Latest build on server": the probed build time, with its version when the stamp names one. */
export function latestBuildText(buildTime: Date | null, version: string | null, locale?: string): string | null {
  const when = buildTime ? localDateTime(buildTime.getTime(), locale) : null;
  if (!when) return null;
  return version ? `${when} (v${version})` : when;
}

/** The web build's stored time of its last update check (written by its update manager). */
export const LAST_WEB_CHECK_KEY = 'velmora.lastUpdateCheck';

export function storedWebCheck(storage: Pick<Storage, 'getItem'> | undefined): number | null {
  try {
    const raw = storage?.getItem(LAST_WEB_CHECK_KEY);
    const value = raw ? Number(raw) : NaN;
    return Number.isFinite(value) && value > 0 ? value : null;
  } catch {
    return null;
  }
}

/** The running web client's version and build time, stamped in at build. */
export const APP_VERSION: string = __VELMORA_APP_VERSION__;
export const BUILD_TIME: string = __VELMORA_BUILD_TIME__;
