// The web build's update manager: notices a new build waiting in the service worker, offers it,
// refreshes the cached build once a week and rebuilds the installation on request. Every failure
// of the worker and cache interfaces is swallowed: the page goes on with what it has.
import { ref } from 'vue';
import {
  LAST_UPDATED_AT_KEY,
  LAST_UPDATE_CHECK_KEY,
  LAST_WEEKLY_FRESHEN_KEY,
  SHELL_REBUILD_AT_KEY,
  readStamp,
  writeStamp,
} from './stamps';
import { isServerReachable } from './version-probe';

export type WebUpdateStatus = 'idle' | 'checking' | 'available' | 'uptodate' | 'error';

export const WEEKLY_REFRESH_MS = 604_800_000;
export const BACKGROUND_CHECK_THROTTLE_MS = 60_000;
export const BANNER_QUIET_MS = 90_000;
export const BACKGROUND_TRIGGER_MS = 21_600_000;
export const WORKER_UPDATE_POLL_MS = 86_400_000;
export const INSTALLING_WAIT_MS = 12_000;
export const RELOAD_FALLBACK_MS = 3_000;

/** What the manager needs from the page; the app passes the real window, tests a fake. */
export interface WebUpdateEnv {
  serviceWorker(): ServiceWorkerContainer | undefined;
  caches(): CacheStorage | undefined;
  fetch: typeof fetch;
  local(): Storage | undefined;
  session(): Storage | undefined;
  now(): number;
  currentPath(): string;
  composeOpen(): boolean;
  isDesktop(): boolean;
  hardReload(): void;
}

/** Where the triggers listen: the window's focus and the document's visibility. */
export interface TriggerTarget {
  win: Pick<Window, 'addEventListener' | 'removeEventListener'>;
  doc: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
}

const SETTLED_WORKER_STATES = new Set<ServiceWorkerState>(['installed', 'activated', 'redundant']);

async function quietly<T>(work: () => Promise<T> | T, fallback: T): Promise<T> {
  try {
    return await work();
  } catch {
    return fallback;
  }
}

export function createWebUpdateManager(env: WebUpdateEnv) {
  const webUpdateAvailable = ref(false);
  const webUpdateStatus = ref<WebUpdateStatus>('idle');
  const webRepairing = ref(false);
  let freshening = false;
  let registration: ServiceWorkerRegistration | null = null;
  let firstTriggerDone = false;
  let reloading = false;

  function reloadOnce(): void {
    if (reloading) return;
    reloading = true;
    env.hardReload();
  }

  function inQuietTime(): boolean {
    const rebuiltAt = readStamp(env.session(), SHELL_REBUILD_AT_KEY);
    const age = env.now() - rebuiltAt;
    return rebuiltAt > 0 && age >= 0 && age < BANNER_QUIET_MS;
  }

  function offerBanner(): void {
    if (webRepairing.value || freshening || inQuietTime()) return;
    webUpdateAvailable.value = true;
  }

  /**
   * A build waits to replace the running one. On a first install the worker also passes through
   * "installed" on its way to active, with no build before it: that is no update.
   */
  function updateWaiting(reg: ServiceWorkerRegistration): boolean {
    return Boolean(reg.waiting && reg.active);
  }

  function hideBanner(): void {
    webUpdateAvailable.value = false;
  }

  /** At most once a minute; a stamp from the future (a clock put back) does not hold checks off. */
  function backgroundCheck(reg: ServiceWorkerRegistration): void {
    const now = env.now();
    const last = readStamp(env.local(), LAST_UPDATE_CHECK_KEY);
    if (last > 0 && now >= last && now - last < BACKGROUND_CHECK_THROTTLE_MS) return;
    writeStamp(env.local(), LAST_UPDATE_CHECK_KEY, now);
    void quietly(() => reg.update(), undefined);
  }

  async function deleteCaches(matches: (name: string) => boolean, onDeleted?: (done: number, total: number) => void): Promise<void> {
    const store = env.caches();
    if (!store) return;
    const names = (await quietly(() => store.keys(), [] as string[])).filter(matches);
    for (const [index, name] of names.entries()) {
      await quietly(() => store.delete(name), false);
      onDeleted?.(index + 1, names.length);
    }
  }

  async function unregisterWorkers(): Promise<void> {
    const container = env.serviceWorker();
    if (!container) return;
    const all = await quietly(() => container.getRegistrations(), [] as readonly ServiceWorkerRegistration[]);
    for (const reg of all) await quietly(() => reg.unregister(), false);
  }

  /** Drops the cached build and loads it anew from the server, but only when the server answers. */
  async function weeklyRefresh(): Promise<void> {
    if (freshening) return;
    freshening = true;
    let reloaded = false;
    try {
      if (!(await isServerReachable(env.fetch, env.now))) return;
      writeStamp(env.local(), LAST_WEEKLY_FRESHEN_KEY, env.now());
      await deleteCaches((name) => /precache|workbox/i.test(name));
      await unregisterWorkers();
      writeStamp(env.session(), SHELL_REBUILD_AT_KEY, env.now());
      reloaded = true;
      reloadOnce();
    } finally {
      // After the reload has been asked for the page is going away; keep the banner held off.
      if (!reloaded) freshening = false;
    }
  }

  async function weeklyTest(): Promise<void> {
    const last = readStamp(env.local(), LAST_WEEKLY_FRESHEN_KEY);
    const now = env.now();
    if (last === 0) {
      // The first run only starts the clock.
      writeStamp(env.local(), LAST_WEEKLY_FRESHEN_KEY, now);
      return;
    }
    if (now - last < WEEKLY_REFRESH_MS) return;
    const path = env.currentPath();
    if (path.startsWith('/webmail/login') || path.startsWith('/confidential')) return;
    // A reload would throw away what is being written.
    if (env.composeOpen()) return;
    await weeklyRefresh();
  }

  /** One trigger: focus, the page becoming visible, the 6-hour timer, or the start. */
  function trigger(): Promise<void> {
    const reg = registration;
    if (!reg) return Promise.resolve();
    if (updateWaiting(reg)) offerBanner();
    backgroundCheck(reg);
    if (firstTriggerDone) return Promise.resolve();
    firstTriggerDone = true;
    return weeklyTest();
  }

  /** Wires the manager to the page's registration; returns what undoes the wiring. */
  function start(reg: ServiceWorkerRegistration, target: TriggerTarget): () => void {
    registration = reg;
    const container = env.serviceWorker();
    const hadController = Boolean(container?.controller);

    const watchInstalling = (worker: ServiceWorker | null) => {
      worker?.addEventListener('statechange', () => {
        if (worker.state === 'installed' && updateWaiting(reg)) offerBanner();
      });
    };
    const onUpdateFound = () => watchInstalling(reg.installing);
    // A new build took over: load it. Without an earlier controller this is the first install.
    const onControllerChange = () => {
      if (hadController) reloadOnce();
    };
    const onVisibility = () => {
      if (target.doc.visibilityState === 'visible') void trigger();
    };
    const onFocus = () => void trigger();

    reg.addEventListener('updatefound', onUpdateFound);
    watchInstalling(reg.installing);
    container?.addEventListener('controllerchange', onControllerChange);
    target.doc.addEventListener('visibilitychange', onVisibility);
    target.win.addEventListener('focus', onFocus);
    const every6h = setInterval(() => void trigger(), BACKGROUND_TRIGGER_MS);
    const daily = setInterval(() => void quietly(() => reg.update(), undefined), WORKER_UPDATE_POLL_MS);
    void trigger();

    return () => {
      clearInterval(every6h);
      clearInterval(daily);
      reg.removeEventListener('updatefound', onUpdateFound);
      container?.removeEventListener('controllerchange', onControllerChange);
      target.doc.removeEventListener('visibilitychange', onVisibility);
      target.win.removeEventListener('focus', onFocus);
      if (registration === reg) registration = null;
    };
  }

  async function currentRegistration(): Promise<ServiceWorkerRegistration | null> {
    if (registration) return registration;
    // The desktop shell serves from its asset store and never registers a worker.
    if (env.isDesktop()) return null;
    const container = env.serviceWorker();
    if (!container) return null;
    return (await container.getRegistration('/')) ?? null;
  }

  function settled(worker: ServiceWorker, timeoutMs: number): Promise<void> {
    return new Promise((resolve) => {
      if (SETTLED_WORKER_STATES.has(worker.state)) {
        resolve();
        return;
      }
      const done = () => {
        clearTimeout(timer);
        worker.removeEventListener('statechange', onChange);
        resolve();
      };
      const onChange = () => {
        if (SETTLED_WORKER_STATES.has(worker.state)) done();
      };
      const timer = setTimeout(done, timeoutMs);
      worker.addEventListener('statechange', onChange);
    });
  }

  async function checkForWebUpdate(): Promise<void> {
    if (webUpdateAvailable.value) {
      webUpdateStatus.value = 'available';
      return;
    }
    webUpdateStatus.value = 'checking';
    try {
      const reg = await currentRegistration();
      if (!reg) {
        webUpdateStatus.value = 'uptodate';
        return;
      }
      writeStamp(env.local(), LAST_UPDATE_CHECK_KEY, env.now());
      let reached = true;
      try {
        await reg.update();
      } catch {
        reached = false;
      }
      if (!reg.waiting && reg.installing) await settled(reg.installing, INSTALLING_WAIT_MS);
      if (updateWaiting(reg)) {
        offerBanner();
        webUpdateStatus.value = 'available';
        return;
      }
      if (webUpdateAvailable.value) webUpdateStatus.value = 'available';
      // A check that never reached the server found nothing, which is not the same as up to date.
      else webUpdateStatus.value = reached ? 'uptodate' : 'error';
    } catch {
      webUpdateStatus.value = 'error';
    }
  }

  async function applyWebUpdate(): Promise<void> {
    if (webRepairing.value || freshening) return;
    writeStamp(env.local(), LAST_UPDATED_AT_KEY, env.now());
    const container = env.serviceWorker();
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      clearTimeout(fallback);
      container?.removeEventListener('controllerchange', finish);
      reloadOnce();
    };
    container?.addEventListener('controllerchange', finish);
    const fallback = setTimeout(finish, RELOAD_FALLBACK_MS);
    try {
      const waiting = (await currentRegistration())?.waiting;
      if (!waiting) throw new Error('no waiting worker');
      waiting.postMessage({ type: 'SKIP_WAITING' });
    } catch {
      finish();
    }
  }

  /** Rebuilds the installation from the server; false, with nothing changed, when it is unreachable. */
  async function repairWebApp(onProgress?: (percent: number) => void): Promise<boolean> {
    const report = (percent: number) => {
      try {
        onProgress?.(percent);
      } catch {
        // The caller's display is its own affair.
      }
    };
    webRepairing.value = true;
    hideBanner();
    report(5);
    if (!(await isServerReachable(env.fetch, env.now))) {
      webRepairing.value = false;
      return false;
    }
    report(15);
    await deleteCaches(
      () => true,
      (done, total) => report(15 + Math.round((done / total) * 50)),
    );
    report(70);
    await unregisterWorkers();
    registration = null;
    report(80);
    await quietly(async () => {
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(), 6_000);
      try {
        await env.fetch(`/?_u=${env.now()}`, { cache: 'reload', signal: controller.signal });
      } finally {
        clearTimeout(timer);
      }
    }, undefined);
    report(95);
    writeStamp(env.local(), LAST_UPDATED_AT_KEY, env.now());
    writeStamp(env.session(), SHELL_REBUILD_AT_KEY, env.now());
    // The flag stays set until the reload that the caller does next.
    return true;
  }

  return {
    webUpdateAvailable,
    webUpdateStatus,
    webRepairing,
    start,
    trigger,
    hideBanner,
    checkForWebUpdate,
    applyWebUpdate,
    repairWebApp,
    getLastUpdateCheck: () => readStamp(env.local(), LAST_UPDATE_CHECK_KEY),
  };
}

export type WebUpdateManager = ReturnType<typeof createWebUpdateManager>;
