// The one update manager of the page, on the real window.
import { useComposeWindows } from '@/compose/compose-windows';
import { isShownWindow } from '@/compose/keeper/kept-types';
import { deviceStorage } from '@/data/storage';
import { getPlatform, isDesktopShell } from '../platform';
import { createWebUpdateManager, type WebUpdateEnv } from './manager';
import { reloadWebApp } from './reload';
import { LAST_UPDATE_CHECK_KEY, readStamp } from './stamps';

function guarded<T>(read: () => T): T | undefined {
  try {
    return read();
  } catch {
    return undefined;
  }
}

const browserEnv: WebUpdateEnv = {
  serviceWorker: () => guarded(() => (typeof navigator !== 'undefined' ? navigator.serviceWorker : undefined)),
  caches: () => guarded(() => (typeof caches !== 'undefined' ? caches : undefined)),
  fetch: (...args) => fetch(...args),
  local: () => deviceStorage(),
  session: () => guarded(() => sessionStorage),
  now: () => Date.now(),
  currentPath: () => window.location.pathname,
  // Windows set aside for another account are not open here: they do not hold an update back.
  composeOpen: () => useComposeWindows().windows.some(isShownWindow),
  isDesktop: () => isDesktopShell(),
  hardReload: () => reloadWebApp(),
};

const manager = createWebUpdateManager(browserEnv);

export const webUpdateAvailable = manager.webUpdateAvailable;
export const webUpdateStatus = manager.webUpdateStatus;
export const webRepairing = manager.webRepairing;
export const checkForWebUpdate = manager.checkForWebUpdate;
export const applyWebUpdate = manager.applyWebUpdate;
export const repairWebApp = manager.repairWebApp;
export const dismissWebUpdate = manager.hideBanner;

export function getLastUpdateCheck(): number {
  return readStamp(deviceStorage(), LAST_UPDATE_CHECK_KEY);
}

/**
 * Web build only: registers the worker that keeps the build cached and wires the manager to it.
 * The desktop shell serves the build from its own store and gets its updates elsewhere.
 */
export async function startWebUpdates(): Promise<void> {
  if (getPlatform() !== 'web') return;
  const container = browserEnv.serviceWorker();
  if (!container) return;
  try {
    const reg = await container.register('/sw.js', { scope: '/' });
    manager.start(reg, { win: window, doc: document });
  } catch {
    // No worker (private mode, blocked storage): the page runs from the network.
  }
}
