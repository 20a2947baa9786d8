import { afterEach, describe, expect, it, vi } from 'vitest';
import { fetchVersionInfo, getAppVersion, getBuildTime, isNewerBuild, isServerReachable } from './version-probe';

const json = (body: string, status = 200) => vi.fn(async () => new Response(body, { status }));

afterEach(() => {
  vi.useRealTimers();
});

describe('the running build', () => {
  it('knows its version and build time', () => {
    expect(getAppVersion()).toBe('1.0.0');
    expect(getBuildTime()?.toISOString()).toBe('2026-01-01T00:00:00.000Z');
  });

  it.each([
    ['a later build', '2026-01-01T00:00:00.001Z', true],
    ['the same build', '2026-01-01T00:00:00.000Z', false],
    ['an older build', '2025-12-31T23:59:59.000Z', false],
    ['an unreadable time', 'soon', false],
  ])('%s is newer: %s', (_name, time, newer) => {
    expect(isNewerBuild(new Date(time))).toBe(newer);
  });

  it('is never older than an unknown time, and nothing is newer than an unknown build', () => {
    expect(isNewerBuild(null)).toBe(false);
    expect(isNewerBuild(new Date('2030-01-01T00:00:00Z'), null)).toBe(false);
  });
});

describe('the server version stamp', () => {
  it.each([
    ['a full stamp', json('{"buildTime":"2026-02-01T10:00:00.000Z","version":"1.1.0","commit":"abcdef0"}'), { buildTime: '2026-02-01T10:00:00.000Z', version: '1.1.0' }],
    ['a stamp without a time', json('{"version":"1.1.0"}'), { buildTime: null, version: '1.1.0' }],
    ['an unreadable time and a numeric version', json('{"buildTime":"yesterday","version":2}'), { buildTime: null, version: null }],
    ['a missing stamp', json('not found', 404), null],
    ['a server failure', json('{}', 500), null],
    ['bad JSON (a host page served instead)', json('<!doctype html><html></html>'), null],
    ['JSON that is no record', json('[1,2]'), null],
    ['JSON null', json('null'), null],
    ['no network', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))), null],
  ])('%s', async (_name, fetcher, expected) => {
    const info = await fetchVersionInfo(fetcher as unknown as typeof fetch);
    if (expected === null) expect(info).toBeNull();
    else expect({ buildTime: info?.buildTime?.toISOString() ?? null, version: info?.version ?? null }).toEqual(expected);
  });

  it('asks past every cache with a fresh address each time', async () => {
    const fetcher = json('{}');
    await fetchVersionInfo(fetcher as unknown as typeof fetch, () => 1767225600000);
    await fetchVersionInfo(fetcher as unknown as typeof fetch, () => 1767225600000);
    const [[first, init], [second]] = fetcher.mock.calls as unknown as [string, RequestInit][];
    expect(first).toMatch(/^\/version\.json\?t=1767225600000-[0-9a-z]+$/);
    expect(second).not.toBe(first);
    expect(init.cache).toBe('no-store');
    expect(init.headers).toEqual({ 'Cache-Control': 'no-cache', Pragma: 'no-cache' });
  });

  it.each([
    ['the stamp', (f: typeof fetch) => fetchVersionInfo(f), 8_000, null],
    ['reachability', (f: typeof fetch) => isServerReachable(f), 6_000, false],
  ])('gives up on %s after its time-out', async (_name, ask, timeout, given) => {
    vi.useFakeTimers();
    const fetcher = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')))),
    );
    let answer: unknown = 'pending';
    void ask(fetcher as unknown as typeof fetch).then((value) => (answer = value));
    await vi.advanceTimersByTimeAsync(timeout - 1);
    expect(answer).toBe('pending');
    await vi.advanceTimersByTimeAsync(1);
    expect(answer).toBe(given);
  });
});

describe('server reachability', () => {
  it.each([
    ['a success status', json('{}'), true],
    ['a success status with any body', json('garbage'), true],
    ['an error status', json('', 503), false],
    ['no network', vi.fn(async () => Promise.reject(new TypeError('offline'))), false],
  ])('%s: %s', async (_name, fetcher, reachable) => {
    expect(await isServerReachable(fetcher as unknown as typeof fetch, () => 42)).toBe(reachable);
    expect((fetcher.mock.calls[0] as unknown as [string])[0]).toBe('/version.json?t=42');
  });
});
