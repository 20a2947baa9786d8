// The web tests share one worker and one DOM per environment instead of starting both anew
// for every file; this file, run before each test file, gives each file the clean start it
// would have had in a worker of its own: fresh modules and mocks, no globals, timers, DOM or
// storage left by the file before.
import { afterAll, vi } from 'vitest';

// What the runner does between files when each has a worker of its own: forget the modules
// and the mocks of the file before.
const mocker = (globalThis as { __vitest_mocker__?: { reset(): void } }).__vitest_mocker__;
if (!mocker) throw new Error('the test runner no longer offers its module mocker: mocks would carry over between files');
mocker.reset();
vi.resetModules();

// The test framework and Vue keep their own state under "__" names; everything else a file
// adds to or replaces on the global object goes back as it was.
const ownGlobals = () =>
  new Map(
    Reflect.ownKeys(globalThis)
      .filter((key) => typeof key !== 'string' || !key.startsWith('__'))
      .map((key) => [key, Object.getOwnPropertyDescriptor(globalThis, key)!] as const),
  );
const before = ownGlobals();
// The address the worker's page started at; a file that navigated leaves it elsewhere.
const started = globalThis as { __velmoraFirstAddress?: string };
started.__velmoraFirstAddress ??= location.href;

const sameDescriptor = (a: PropertyDescriptor, b: PropertyDescriptor) =>
  a.value === b.value && a.get === b.get && a.set === b.set;

function restoreGlobals() {
  for (const [key, now] of ownGlobals()) {
    const was = before.get(key);
    if (was && sameDescriptor(was, now)) continue;
    if (!now.configurable) continue;
    if (was) Object.defineProperty(globalThis, key, was);
    else Reflect.deleteProperty(globalThis, key);
  }
}

afterAll(async () => {
  // Timers and requests a file left running would otherwise fire in the next file.
  await (window as { happyDOM?: { abort(): Promise<void> } }).happyDOM?.abort();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
  restoreGlobals();
  if (location.href !== started.__velmoraFirstAddress) history.replaceState(null, '', started.__velmoraFirstAddress);
  document.head.replaceChildren();
  document.body.replaceChildren();
  for (const { name } of Array.from(document.documentElement.attributes)) document.documentElement.removeAttribute(name);
  localStorage.clear();
  sessionStorage.clear();
});
