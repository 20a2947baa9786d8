// The workspace fixture (the client's root with its routes) bundled for a whole run, or a shard
// of it, and served on loopback, talking to the run's development mail service. Only the run's
// global setup loads this: the suites reach the page through fixture-server.ts, without
// loading the bundler.
import { rmSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { CLIENT_STATIC_DIR, buildFixturePage, serveBuiltPage, type FixtureServer } from '../harness/fixture-page';

const FIXTURE_DIR = fileURLToPath(new URL('./fixture', import.meta.url));

/** Serves the fixture bundled for `apiOrigin`. The bundle is made at the first request, so a run without a mail page pays nothing; closing removes it. */
export async function serveWorkspaceBuild(apiOrigin: string): Promise<FixtureServer> {
  let built: Promise<string> | undefined;
  const bundle = () => (built ??= buildFixturePage(FIXTURE_DIR, { apiOrigin, publicDir: CLIENT_STATIC_DIR }));
  const served = await serveBuiltPage(bundle, { historyRoutes: true });
  return {
    origin: served.origin,
    async close() {
      await served.close();
      const folder = await built?.catch(() => undefined);
      if (folder) rmSync(folder, { recursive: true, force: true });
    },
  };
}
