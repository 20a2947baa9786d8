import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BACKGROUND_TRIGGER_MS,
  WEEKLY_REFRESH_MS,
  WORKER_UPDATE_POLL_MS,
  createWebUpdateManager,
  type WebUpdateEnv,
} from './manager';
import { LAST_UPDATED_AT_KEY, LAST_UPDATE_CHECK_KEY, LAST_WEEKLY_FRESHEN_KEY, SHELL_REBUILD_AT_KEY, readStamp } from './stamps';

// Fakes of the worker interfaces: just the members the manager uses, with real events.
class FakeWorker extends EventTarget {
  postMessage = vi.fn();
  constructor(public state: ServiceWorkerState) {
    super();
  }
  moveTo(state: ServiceWorkerState): void {
    this.state = state;
    this.dispatchEvent(new Event('statechange'));
  }
}

class FakeRegistration extends EventTarget {
  /** The build the page runs; null before the first install has finished. */
  active: FakeWorker | null = new FakeWorker('activated');
  waiting: FakeWorker | null = null;
  installing: FakeWorker | null = null;
  /** What the next update() finds on the server. */
  onUpdate: () => void = () => {};
  update = vi.fn(async () => this.onUpdate());
  unregister = vi.fn(async () => true);
  /** A new build found on the server: it starts installing. */
  startInstalling(): FakeWorker {
    this.installing = new FakeWorker('installing');
    this.dispatchEvent(new Event('updatefound'));
    return this.installing;
  }
  finishInstalling(): void {
    const worker = this.installing!;
    this.installing = null;
    this.waiting = worker;
    worker.moveTo('installed');
  }
}

class FakeContainer extends EventTarget {
  controller: object | null = {};
  registrations: FakeRegistration[] = [];
  getRegistration = vi.fn(async () => this.registrations[0]);
  getRegistrations = vi.fn(async () => this.registrations);
}

function fakeCaches(names: string[]) {
  const store = new Set(names);
  return {
    store,
    keys: vi.fn(async () => [...store]),
    delete: vi.fn(async (name: string) => store.delete(name)),
  };
}

/** Lets the promise chains started by an event run to their end without moving the clock. */
async function settle(): Promise<void> {
  for (let i = 0; i < 30; i += 1) await Promise.resolve();
}

const START = Date.UTC(2026, 2, 1, 12);
const DAY = 86_400_000;

function setup(overrides: Partial<WebUpdateEnv> = {}) {
  const container = new FakeContainer();
  const reg = new FakeRegistration();
  container.registrations.push(reg);
  const caches = fakeCaches(['workbox-precache-v2-https://mail.example/', 'Workbox-Runtime', 'user-avatars']);
  const local = new Map<string, string>();
  const session = new Map<string, string>();
  const storage = (map: Map<string, string>) => ({ getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v) }) as unknown as Storage;
  const env = {
    serviceWorker: () => container as unknown as ServiceWorkerContainer,
    caches: () => caches as unknown as CacheStorage,
    fetch: vi.fn(async () => new Response('{}', { status: 200 })) as unknown as typeof fetch,
    local: () => storage(local),
    session: () => storage(session),
    now: () => Date.now(),
    currentPath: vi.fn(() => '/webmail'),
    composeOpen: vi.fn(() => false),
    isDesktop: () => false,
    hardReload: vi.fn(),
    ...overrides,
  };
  const manager = createWebUpdateManager(env);
  const win = new EventTarget() as unknown as Window;
  const doc = Object.assign(new EventTarget(), { visibilityState: 'visible' }) as unknown as Document;
  const start = () => manager.start(reg as unknown as ServiceWorkerRegistration, { win, doc });
  return { manager, env, container, reg, caches, local, session, win, doc, start };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('triggers and the background check', () => {
  it('checks once at start and at most once a minute on focus and visibility', async () => {
    const { reg, win, doc, start, local } = setup();
    start();
    expect(reg.update).toHaveBeenCalledTimes(1);
    expect(local.get(LAST_UPDATE_CHECK_KEY)).toBe(String(START));

    win.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(30_000);
    win.dispatchEvent(new Event('focus'));
    doc.dispatchEvent(new Event('visibilitychange'));
    expect(reg.update).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(30_000);
    doc.dispatchEvent(new Event('visibilitychange'));
    expect(reg.update).toHaveBeenCalledTimes(2);
  });

  it('ignores the page turning hidden', () => {
    const { reg, doc, start } = setup();
    start();
    vi.advanceTimersByTime(120_000);
    Object.assign(doc, { visibilityState: 'hidden' });
    doc.dispatchEvent(new Event('visibilitychange'));
    expect(reg.update).toHaveBeenCalledTimes(1);
  });

  it('triggers every 6 hours and asks the worker daily', async () => {
    const { reg, start } = setup();
    start();
    await vi.advanceTimersByTimeAsync(BACKGROUND_TRIGGER_MS);
    expect(reg.update).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(WORKER_UPDATE_POLL_MS - BACKGROUND_TRIGGER_MS);
    // Three more 6-hour triggers and the daily poll.
    expect(reg.update).toHaveBeenCalledTimes(6);
  });

  it('is not held off by a check stamped in the future', () => {
    const { reg, start, local } = setup();
    local.set(LAST_UPDATE_CHECK_KEY, String(START + DAY));
    start();
    expect(reg.update).toHaveBeenCalledTimes(1);
  });

  it('stops listening when the wiring is undone', async () => {
    const { reg, win, start } = setup();
    const stop = start();
    stop();
    await vi.advanceTimersByTimeAsync(WORKER_UPDATE_POLL_MS);
    win.dispatchEvent(new Event('focus'));
    expect(reg.update).toHaveBeenCalledTimes(1);
  });
});

describe('the banner', () => {
  it.each([
    ['a worker waiting at start', {}, true],
    ['a worker waiting 89 s after a rebuild', { rebuiltAgo: 89_000 }, false],
    ['a worker waiting 90 s after a rebuild', { rebuiltAgo: 90_000 }, true],
  ])('%s: offered %s', (_name, { rebuiltAgo }: { rebuiltAgo?: number }, offered) => {
    const { manager, reg, session, start } = setup();
    if (rebuiltAgo !== undefined) session.set(SHELL_REBUILD_AT_KEY, String(START - rebuiltAgo));
    reg.waiting = new FakeWorker('installed');
    start();
    expect(manager.webUpdateAvailable.value).toBe(offered);
  });

  it('is offered when a new build found in the background has installed, and "Later" hides it until the next offer', async () => {
    const { manager, reg, win, start } = setup();
    start();
    reg.startInstalling();
    expect(manager.webUpdateAvailable.value).toBe(false);
    reg.finishInstalling();
    expect(manager.webUpdateAvailable.value).toBe(true);

    manager.hideBanner();
    expect(manager.webUpdateAvailable.value).toBe(false);
    win.dispatchEvent(new Event('focus'));
    expect(manager.webUpdateAvailable.value).toBe(true);
  });

  it('is not offered on a first install, which passes "installed" with no build before it', async () => {
    const { manager, reg, win, start } = setup();
    reg.active = null;
    start();
    reg.startInstalling();
    reg.finishInstalling();
    win.dispatchEvent(new Event('focus'));
    expect(manager.webUpdateAvailable.value).toBe(false);
    const check = manager.checkForWebUpdate();
    await vi.advanceTimersByTimeAsync(12_000);
    await check;
    expect(manager.webUpdateAvailable.value).toBe(false);
    expect(manager.webUpdateStatus.value).toBe('uptodate');
  });

  it('is not offered while a repair runs', async () => {
    const { manager, reg, start, env } = setup();
    let answer: (r: Response) => void = () => {};
    (env.fetch as unknown as ReturnType<typeof vi.fn>).mockImplementationOnce(() => new Promise<Response>((resolve) => (answer = resolve)));
    start();
    const repair = manager.repairWebApp();
    reg.startInstalling();
    reg.finishInstalling();
    expect(manager.webUpdateAvailable.value).toBe(false);
    answer(new Response('{}'));
    await repair;
  });

  it('reloads once when a new worker takes over a page that had one, never on a first install', () => {
    const first = setup();
    first.container.controller = null;
    first.start();
    first.container.dispatchEvent(new Event('controllerchange'));
    expect(first.env.hardReload).not.toHaveBeenCalled();

    const later = setup();
    later.start();
    later.container.dispatchEvent(new Event('controllerchange'));
    later.container.dispatchEvent(new Event('controllerchange'));
    expect(later.env.hardReload).toHaveBeenCalledTimes(1);
  });
});

describe('the weekly refresh', () => {
  it('only starts the clock on the first start', async () => {
    const { start, local, caches, env } = setup();
    start();
    await settle();
    expect(local.get(LAST_WEEKLY_FRESHEN_KEY)).toBe(String(START));
    expect(caches.delete).not.toHaveBeenCalled();
    expect(env.hardReload).not.toHaveBeenCalled();
  });

  it('seven days later drops the worker caches, unregisters and reloads with the banner held off', async () => {
    const { manager, start, local, session, caches, reg, env } = setup();
    local.set(LAST_WEEKLY_FRESHEN_KEY, String(START - WEEKLY_REFRESH_MS));
    start();
    await settle();
    expect(env.hardReload).toHaveBeenCalledTimes(1);
    expect([...caches.store]).toEqual(['user-avatars']);
    expect(reg.unregister).toHaveBeenCalled();
    expect(local.get(LAST_WEEKLY_FRESHEN_KEY)).toBe(String(START));
    expect(session.get(SHELL_REBUILD_AT_KEY)).toBe(String(START));
    expect((env.fetch as unknown as ReturnType<typeof vi.fn>).mock.calls[0][0]).toBe(`/version.json?t=${START}`);

    // Only the first trigger of a page runs the test, and a late waiting worker gets no banner.
    reg.waiting = new FakeWorker('installed');
    await manager.trigger();
    expect(manager.webUpdateAvailable.value).toBe(false);
  });

  it.each([
    ['less than seven days have passed', { age: WEEKLY_REFRESH_MS - 1 }],
    ['a compose window is open', { compose: true }],
    ['the login page is shown', { path: '/webmail/login' }],
    ['a confidential message is shown', { path: '/confidential/abc' }],
    ['the server is unreachable', { offline: true }],
    ['the server answers with an error', { status: 502 }],
  ])('changes nothing when %s', async (_name, c: { age?: number; compose?: boolean; path?: string; offline?: boolean; status?: number }) => {
    const fetcher = vi.fn(async () => (c.offline ? Promise.reject(new TypeError('offline')) : new Response('{}', { status: c.status ?? 200 })));
    const { start, local, caches, reg, env } = setup({
      fetch: fetcher as unknown as typeof fetch,
      composeOpen: () => c.compose ?? false,
      currentPath: () => c.path ?? '/webmail',
    });
    const last = START - (c.age ?? WEEKLY_REFRESH_MS + DAY);
    local.set(LAST_WEEKLY_FRESHEN_KEY, String(last));
    start();
    await settle();
    expect(caches.delete).not.toHaveBeenCalled();
    expect(reg.unregister).not.toHaveBeenCalled();
    expect(env.hardReload).not.toHaveBeenCalled();
    expect(local.get(LAST_WEEKLY_FRESHEN_KEY)).toBe(String(last));
  });
});

describe('the manual check', () => {
  type Case = { setup?: (s: ReturnType<typeof setup>) => void; status: string; banner: boolean };
  it.each<[string, Case]>([
    ['nothing new on the server', { status: 'uptodate', banner: false }],
    ['a build already waiting', { setup: ({ reg }) => (reg.waiting = new FakeWorker('installed')), status: 'available', banner: true }],
    [
      'a new build that installs during the check',
      {
        setup: ({ reg }) => {
          reg.onUpdate = () => {
            reg.startInstalling();
            setTimeout(() => reg.finishInstalling(), 2_000);
          };
        },
        status: 'available',
        banner: true,
      },
    ],
    [
      'a new build still installing after 12 s',
      { setup: ({ reg }) => (reg.onUpdate = () => void reg.startInstalling()), status: 'uptodate', banner: false },
    ],
    [
      'an update that fails (offline)',
      { setup: ({ reg }) => reg.update.mockRejectedValueOnce(new TypeError('Failed to fetch')), status: 'error', banner: false },
    ],
    ['no worker registered', { setup: ({ container }) => (container.registrations = []), status: 'uptodate', banner: false }],
    [
      'the registration cannot be read',
      { setup: ({ container }) => container.getRegistration.mockRejectedValueOnce(new Error('SecurityError')), status: 'error', banner: false },
    ],
  ])('%s', async (_name, c) => {
    const s = setup();
    c.setup?.(s);
    const check = s.manager.checkForWebUpdate();
    expect(s.manager.webUpdateStatus.value).toBe('checking');
    await vi.advanceTimersByTimeAsync(12_000);
    await check;
    expect(s.manager.webUpdateStatus.value).toBe(c.status);
    expect(s.manager.webUpdateAvailable.value).toBe(c.banner);
  });

  it('stamps the check time, and reports "available" at once while the banner shows', async () => {
    const s = setup();
    await s.manager.checkForWebUpdate();
    expect(s.manager.getLastUpdateCheck()).toBe(START);
    s.manager.webUpdateAvailable.value = true;
    await s.manager.checkForWebUpdate();
    expect(s.manager.webUpdateStatus.value).toBe('available');
    expect(s.reg.update).toHaveBeenCalledTimes(1);
  });

  it('in the desktop shell finds no worker and reports "uptodate"', async () => {
    const s = setup({ isDesktop: () => true });
    await s.manager.checkForWebUpdate();
    expect(s.manager.webUpdateStatus.value).toBe('uptodate');
    expect(s.container.getRegistration).not.toHaveBeenCalled();
    expect(s.manager.webUpdateAvailable.value).toBe(false);
  });
});

describe('applying an update', () => {
  it('asks the waiting worker to take over and reloads once when it does', async () => {
    const s = setup();
    s.reg.waiting = new FakeWorker('installed');
    s.start();
    await s.manager.applyWebUpdate();
    expect(s.reg.waiting.postMessage).toHaveBeenCalledWith({ type: 'SKIP_WAITING' });
    expect(readStamp(s.env.local(), LAST_UPDATED_AT_KEY)).toBe(START);
    expect(s.env.hardReload).not.toHaveBeenCalled();
    s.container.dispatchEvent(new Event('controllerchange'));
    await vi.advanceTimersByTimeAsync(5_000);
    expect(s.env.hardReload).toHaveBeenCalledTimes(1);
  });

  it('reloads after 3 s when the worker never takes over', async () => {
    const s = setup();
    s.reg.waiting = new FakeWorker('installed');
    await s.manager.applyWebUpdate();
    await vi.advanceTimersByTimeAsync(2_999);
    expect(s.env.hardReload).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(s.env.hardReload).toHaveBeenCalledTimes(1);
  });

  it('reloads at once when no worker waits, and does nothing during a repair', async () => {
    const s = setup();
    await s.manager.applyWebUpdate();
    expect(s.env.hardReload).toHaveBeenCalledTimes(1);

    const busy = setup();
    busy.manager.webRepairing.value = true;
    await busy.manager.applyWebUpdate();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(busy.env.hardReload).not.toHaveBeenCalled();
    expect(busy.local.has(LAST_UPDATED_AT_KEY)).toBe(false);
  });
});

describe('the repair', () => {
  it('reports its progress while it drops every cache and worker and fetches the page anew', async () => {
    const s = setup();
    s.manager.webUpdateAvailable.value = true;
    const seen: number[] = [];
    const done = await s.manager.repairWebApp((p) => seen.push(p));
    expect(done).toBe(true);
    expect(seen).toEqual([5, 15, 32, 48, 65, 70, 80, 95]);
    expect(s.caches.store.size).toBe(0);
    expect(s.reg.unregister).toHaveBeenCalled();
    const calls = (s.env.fetch as unknown as ReturnType<typeof vi.fn>).mock.calls as [string, RequestInit?][];
    expect(calls[1]).toEqual([`/?_u=${START}`, expect.objectContaining({ cache: 'reload' })]);
    expect(s.manager.webUpdateAvailable.value).toBe(false);
    expect(s.manager.webRepairing.value).toBe(true);
    expect(s.local.get(LAST_UPDATED_AT_KEY)).toBe(String(START));
    expect(s.session.get(SHELL_REBUILD_AT_KEY)).toBe(String(START));
  });

  it('changes nothing and reports failure when the server is unreachable', async () => {
    const s = setup({ fetch: vi.fn(async () => Promise.reject(new TypeError('offline'))) as unknown as typeof fetch });
    const seen: number[] = [];
    expect(await s.manager.repairWebApp((p) => seen.push(p))).toBe(false);
    expect(seen).toEqual([5]);
    expect(s.caches.store.size).toBe(3);
    expect(s.reg.unregister).not.toHaveBeenCalled();
    expect(s.manager.webRepairing.value).toBe(false);
    expect(s.local.has(LAST_UPDATED_AT_KEY)).toBe(false);
  });

  it('goes on past a failing progress callback and failing cache and worker interfaces', async () => {
    const s = setup();
    s.caches.delete.mockRejectedValue(new Error('quota'));
    s.reg.unregister.mockRejectedValue(new Error('gone'));
    (s.env.fetch as unknown as ReturnType<typeof vi.fn>).mockResolvedValueOnce(new Response('{}')).mockRejectedValueOnce(new TypeError('reset'));
    const done = await s.manager.repairWebApp(() => {
      throw new Error('display gone');
    });
    expect(done).toBe(true);
  });
});
