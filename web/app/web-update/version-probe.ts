// The running build's own version and build time, and what the server's "/version.json" says.

export interface VersionInfo {
  buildTime: Date | null;
  version: string | null;
}

export const VERSION_INFO_TIMEOUT_MS = 8_000;
export const REACHABILITY_TIMEOUT_MS = 6_000;

const APP_VERSION: string = __VELMORA_APP_VERSION__;
const BUILD_TIME: string = __VELMORA_BUILD_TIME__;

export function getAppVersion(): string {
  return APP_VERSION;
}

function parseDate(value: unknown): Date | null {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  if (value === '') return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

export function getBuildTime(): Date | null {
  return parseDate(BUILD_TIME);
}

/** True only when both times are known and the given one is later than the running build's. */
export function isNewerBuild(buildTime: Date | null | undefined, installed: Date | null = getBuildTime()): boolean {
  if (!buildTime || !installed || Number.isNaN(buildTime.getTime())) return false;
  return buildTime.getTime() > installed.getTime();
}

/** Headers and cache mode that keep every cache between here and the server out of the answer. */
const NO_CACHE: RequestInit = { cache: 'no-store', headers: { 'Cache-Control': 'no-cache', Pragma: 'no-cache' } };

async function fetchWithin(fetcher: typeof fetch, url: string, init: RequestInit, timeoutMs: number): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    return await fetcher(url, { ...init, signal: controller.signal });
  } finally {
    clearTimeout(timer);
  }
}

/** The server's version stamp; null when it cannot be had (status, time-out, network, bad JSON). */
export async function fetchVersionInfo(fetcher: typeof fetch = fetch, now: () => number = Date.now): Promise<VersionInfo | null> {
  const url = `/version.json?t=${now()}-${Math.random().toString(36).slice(2)}`;
  try {
    const reply = await fetchWithin(fetcher, url, NO_CACHE, VERSION_INFO_TIMEOUT_MS);
    if (!reply.ok) return null;
    const stamp: unknown = await reply.json();
    if (typeof stamp !== 'object' || stamp === null || Array.isArray(stamp)) return null;
    const record = stamp as Record<string, unknown>;
    return {
      buildTime: parseDate(record.buildTime),
      version: typeof record.version === 'string' ? record.version : null,
    };
  } catch {
    return null;
  }
}

/** Whether the server answers at all: asked before anything cached is thrown away. */
export async function isServerReachable(fetcher: typeof fetch = fetch, now: () => number = Date.now): Promise<boolean> {
  try {
    const reply = await fetchWithin(fetcher, `/version.json?t=${now()}`, NO_CACHE, REACHABILITY_TIMEOUT_MS);
    return reply.ok;
  } catch {
    return false;
  }
}
