// What a test was waiting for when its time ran out. A limit hit on a busy machine otherwise
// says only "timed out in 60000ms"; this names the browser calls (and the harness's own waits)
// that were still open then, with how long each had waited.
import { chromium } from 'playwright-core';

interface OpenStep {
  what: string;
  since: number;
}

const open = new Set<OpenStep>();
// The browser calls among them, by the call's zone.
const byZone = new Map<object, OpenStep>();

/** Marks `what` as waited for until `promise` settles; answers the same promise. */
export function waitingOn<T>(what: string, promise: Promise<T>): Promise<T> {
  const step = { what, since: Date.now() };
  open.add(step);
  const done = () => open.delete(step);
  promise.then(done, done);
  return promise;
}

/** Forgets every open step: what an earlier test abandoned does not belong to the next. */
export function clearSteps(): void {
  open.clear();
  byZone.clear();
}

/** The open steps, longest waiting first, one line each. */
export function openSteps(now = Date.now()): string[] {
  return [...open].sort((a, b) => a.since - b.since).map((step) => `${step.what} (waiting ${((now - step.since) / 1000).toFixed(1)} s)`);
}

interface ApiZone {
  apiName?: string;
  title?: string;
}

// The client's instrumentation is an internal of playwright-core; without it only the
// harness's own waits are named.
const instrumentation = (chromium as unknown as { _instrumentation?: { addListener(listener: object): void } })._instrumentation;
instrumentation?.addListener({
  onApiCallBegin(zone: ApiZone, data: { method?: string; params?: Record<string, unknown> }) {
    const target = data.params?.selector ?? data.params?.url ?? data.params?.expression;
    const what = `${zone.title ?? zone.apiName ?? data.method ?? 'browser call'}${typeof target === 'string' ? ` ${JSON.stringify(target.slice(0, 160))}` : ''}`;
    const step = { what, since: Date.now() };
    byZone.set(zone, step);
    open.add(step);
  },
  onApiCallEnd(zone: ApiZone) {
    const step = byZone.get(zone);
    if (step) open.delete(step);
    byZone.delete(zone);
  },
});
