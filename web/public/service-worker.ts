// The web build's service worker "/sw.js": precaches every file of the build, answers page
// navigations with the app shell page, and waits to take over until a page asks it to.
// Built after the bundle is on disk, from the files actually written.
import { join, resolve } from 'node:path';
import type { Plugin } from 'vite';
import { generateSW, type GenerateSWOptions } from 'workbox-build';

export const SW_FILE = 'sw.js';
export const APP_SHELL_PAGE = '/app-shell.html';

/**
 * Navigations the worker leaves to the network: the API, and addresses of files (a dot in the
 * last path segment). The worker tests path and query together, so a dot in the query counts not.
 */
export const NETWORK_NAVIGATIONS: RegExp[] = [/^\/api\//, /^[^?]*\/[^/?]*\.[^/?]*(?:\?.*)?$/];

export function serviceWorkerOptions(outDir: string): GenerateSWOptions {
  return {
    globDirectory: outDir,
    swDest: join(outDir, SW_FILE),
    // Host page, app shell page, brand images, manifest, scripts and style sheets. The version
    // stamp stays out: it must always come from the server.
    globPatterns: ['**/*.{html,js,css,png,svg,webmanifest}'],
    globIgnores: [SW_FILE, 'workbox-*.js', 'version.json', '_headers'],
    // Hashed file names carry their version already; the rest get a content revision.
    dontCacheBustURLsMatching: /^assets\//,
    maximumFileSizeToCacheInBytes: 16 * 1024 * 1024,
    navigateFallback: APP_SHELL_PAGE,
    navigateFallbackDenylist: NETWORK_NAVIGATIONS,
    cleanupOutdatedCaches: true,
    // A new build waits until a page sends it {type: "SKIP_WAITING"}.
    skipWaiting: false,
    clientsClaim: false,
    sourcemap: false,
    mode: 'production',
  };
}

/** Whether the worker answers a navigation to `pathAndQuery` with the app shell page. */
export function servesAppShell(pathAndQuery: string): boolean {
  return !NETWORK_NAVIGATIONS.some((pattern) => pattern.test(pathAndQuery));
}

export function serviceWorkerBuild(): Plugin {
  let outDir = '';
  return {
    name: 'velmora-service-worker',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir);
    },
    async closeBundle() {
      const { warnings } = await generateSW(serviceWorkerOptions(outDir));
      // A file left out of the cache would break the offline start: refuse such a build.
      if (warnings.length > 0) throw new Error(`service worker: ${warnings.join('; ')}`);
    },
  };
}
