// The workspace fixture (the client's root with its routes) bundled for a whole run, or a shard
// of it, and served on loopback, talking to the run's development mail service. Only the run's
// global setup loads this: the suites reach the page through fixture-server.ts, without
// loading the bundler.
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CLIENT_STATIC_DIR, buildFixturePage, serveBuiltPage, type FixtureServer } from '../harness/fixture-page';

const FIXTURE_DIR = fileURLToPath(new URL('./fixture', import.meta.url));
// Beside a bundle made ahead of the run: the service origin it talks to.
const ORIGIN_FILE = 'api-origin.txt';

/** Bundles the fixture for `apiOrigin` into `outDir`, for runs that share one bundle (see `serveWorkspaceBuild`). */
export async function buildWorkspacePage(outDir: string, apiOrigin: string): Promise<void> {
  await buildFixturePage(FIXTURE_DIR, { apiOrigin, publicDir: CLIENT_STATIC_DIR, outDir });
  writeFileSync(join(outDir, ORIGIN_FILE), apiOrigin);
}

/** A bundle made ahead of the run ($VELMORA_E2E_WORKSPACE_PAGE) for the same service origin, if there is one. */
function prebuiltFor(apiOrigin: string): string | undefined {
  const folder = process.env.VELMORA_E2E_WORKSPACE_PAGE;
  if (!folder) return undefined;
  try {
    return readFileSync(join(folder, ORIGIN_FILE), 'utf8') === apiOrigin ? folder : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Serves the fixture bundled for `apiOrigin`: the run's shared bundle where the runner made one
 * before its shards started, else one bundled at the first request (so a run without a mail page
 * pays nothing) and removed on close.
 */
export async function serveWorkspaceBuild(apiOrigin: string): Promise<FixtureServer> {
  const prebuilt = prebuiltFor(apiOrigin);
  let built: Promise<string> | undefined;
  const bundle = () => (built ??= prebuilt ? Promise.resolve(prebuilt) : buildFixturePage(FIXTURE_DIR, { apiOrigin, publicDir: CLIENT_STATIC_DIR }));
  const served = await serveBuiltPage(bundle, { historyRoutes: true });
  return {
    origin: served.origin,
    async close() {
      await served.close();
      if (prebuilt) return;
      const folder = await built?.catch(() => undefined);
      if (folder) rmSync(folder, { recursive: true, force: true });
    },
  };
}
