// The desktop self-update store: one per page, shared by the root, the menu's
// dialog, the restart pill and the app-updates settings section.
import { reactive } from 'vue';
import { isDesktopShell } from '@/app/platform';
import { isWindowsUserAgent, pageBridge, type NativeBridge } from './native';
import { failureText } from '@/ui/toast/failure-text';
import { t } from '@/i18n';

export type DesktopUpdatePhase = 'idle' | 'checking' | 'downloading' | 'installing' | 'ready' | 'error';

export interface DesktopUpdateState {
  phase: DesktopUpdatePhase;
  available: boolean;
  version: string | null;
  ready: boolean;
  downloading: boolean;
  installing: boolean;
  error: string | null;
  lastCheckedAt: number | null;
}

/** A found release as the shell's update check answers it. */
export interface ReleaseHandle {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

export interface DesktopUpdater {
  state: DesktopUpdateState;
  check(): Promise<void>;
  restart(): Promise<void>;
}

export interface DesktopUpdaterEnvironment {
  isDesktop: () => boolean;
  userAgent: () => string;
  bridge: NativeBridge;
  now: () => number;
}

const pageEnvironment: DesktopUpdaterEnvironment = {
  isDesktop: () => isDesktopShell(),
  userAgent: () => (typeof navigator === 'undefined' ? '' : navigator.userAgent),
  bridge: pageBridge,
  now: () => Date.now(),
};

export function createDesktopUpdater(env: DesktopUpdaterEnvironment = pageEnvironment): DesktopUpdater {
  const state = reactive<DesktopUpdateState>({
    phase: 'idle',
    available: false,
    version: null,
    ready: false,
    downloading: false,
    installing: false,
    error: null,
    lastCheckedAt: null,
  });

  // Kept for the page's life beside the record.
  let release: ReleaseHandle | null = null;
  // The downloaded bytes' resource id: the install needs it, also from the pill.
  let bytesRid: number | null = null;
  let downloaded = false;
  let installed = false;
  let checkInFlight: Promise<void> | null = null;
  // The running install: the shell swaps the program in once, so a check or the restart
  // control that comes meanwhile waits for this one instead of starting another.
  let installRun: { release: ReleaseHandle; done: Promise<void> } | null = null;
  // The running download and the release it fetches: a second check of the
  // same release joins it instead of fetching the bytes again.
  let download: { release: ReleaseHandle; done: Promise<void> } | null = null;

  const onWindows = () => isWindowsUserAgent(env.userAgent());

  function install(target: ReleaseHandle): Promise<void> {
    if (installRun && installRun.release === target) return installRun.done;
    state.phase = 'installing';
    state.installing = true;
    const running = { release: target, done: Promise.resolve() };
    running.done = env.bridge
      .invoke('plugin:updater|install', { updateRid: target.rid, bytesRid })
      .then(() => {
        if (release !== target) return;
        installed = true;
        state.installing = false;
      })
      .finally(() => {
        if (installRun === running) installRun = null;
      });
    installRun = running;
    return running.done;
  }

  async function runDownload(target: ReleaseHandle): Promise<void> {
    state.phase = 'downloading';
    state.downloading = true;
    try {
      const progress = env.bridge.channel(() => {});
      const rid = await env.bridge.invoke<number>('plugin:updater|download', { rid: target.rid, onEvent: progress });
      // A newer release found meanwhile owns the state now.
      if (release !== target) return;
      bytesRid = rid;
      downloaded = true;
      state.downloading = false;
      if (!onWindows()) await install(target);
      if (release !== target) return;
      state.ready = true;
      state.phase = 'ready';
    } catch (failure) {
      if (release !== target) return;
      state.downloading = false;
      state.installing = false;
      state.phase = 'error';
      state.error = failureText(failure, t('appUpdates.downloadFailed'));
      console.error('[updater] download failed:', failure);
    }
  }

  function startDownload(): Promise<void> {
    const target = release;
    if (!target || downloaded) return Promise.resolve();
    if (download && download.release === target) return download.done;
    const running = { release: target, done: Promise.resolve() };
    running.done = runDownload(target).finally(() => {
      if (download === running) download = null;
    });
    download = running;
    return running.done;
  }

  // The same release downloaded but its install failed (not on Windows, where
  // the pill installs): try the install again so the pill can show.
  async function retryInstall(target: ReleaseHandle): Promise<void> {
    try {
      await install(target);
      if (release !== target) return;
      state.ready = true;
      state.phase = 'ready';
    } catch (failure) {
      if (release !== target) return;
      state.installing = false;
      state.phase = 'error';
      state.error = failureText(failure, t('appUpdates.downloadFailed'));
      console.error('[updater] download failed:', failure);
    }
  }

  async function runCheck(): Promise<void> {
    state.phase = state.ready ? 'ready' : 'checking';
    state.error = null;
    try {
      const found = await env.bridge.invoke<ReleaseHandle | null>('plugin:updater|check');
      state.lastCheckedAt = env.now();
      if (!found) {
        if (!state.ready) {
          state.phase = 'idle';
          state.available = false;
        }
        return;
      }
      if (release && found.version === release.version) {
        if (downloaded && (installed || onWindows())) {
          state.phase = 'ready';
          return;
        }
        if (installRun && installRun.release === release) {
          state.phase = 'installing';
          return;
        }
        if (downloaded) {
          void retryInstall(release);
          return;
        }
        if (download && download.release === release) {
          state.phase = 'downloading';
          return;
        }
      }
      release = found;
      bytesRid = null;
      downloaded = false;
      installed = false;
      state.available = true;
      state.version = found.version;
      state.ready = false;
      state.error = null;
      void startDownload();
    } catch (failure) {
      state.phase = 'error';
      state.error = failureText(failure, t('appUpdates.checkFailedFallback'));
      console.warn('[updater] check failed:', failure);
    }
  }

  function check(): Promise<void> {
    if (!env.isDesktop()) return Promise.resolve();
    if (checkInFlight) return checkInFlight;
    checkInFlight = runCheck().finally(() => {
      checkInFlight = null;
    });
    return checkInFlight;
  }

  async function restart(): Promise<void> {
    const target = release;
    if (!env.isDesktop() || !target) return;
    state.error = null;
    if (!downloaded) {
      await startDownload();
      if (!downloaded || release !== target) return;
    }
    try {
      if (!installed) await install(target);
      await env.bridge.invoke('plugin:process|restart');
    } catch (failure) {
      state.installing = false;
      state.phase = 'error';
      state.error = failureText(failure, t('appUpdates.installFailed'));
      console.error('[updater] restart failed:', failure);
    }
  }

  return { state, check, restart };
}

let pageUpdater: DesktopUpdater | null = null;

/** The page's one updater store. */
export function useDesktopUpdater(): DesktopUpdater {
  pageUpdater ??= createDesktopUpdater();
  return pageUpdater;
}
