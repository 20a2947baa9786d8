// The workspace fixture: the client's root with its routes, bundled once for a whole run (or a
// shard of it) and served on loopback, talking to the run's development mail service. Suites
// share the one server; each opens its pages in a fresh browser context, so nothing of one
// suite's storage reaches the next.
import { rmSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { inject } from 'vitest';
import { CLIENT_STATIC_DIR, buildFixturePage, serveBuiltPage, type FixtureServer } from '../harness/fixture-page';

export type { FixtureServer };

const FIXTURE_DIR = fileURLToPath(new URL('./fixture', import.meta.url));

/**
 * For the run's global setup: serves the fixture bundled for `apiOrigin`. The bundle is made at
 * the first request, so a run without a mail page pays nothing; closing removes it.
 */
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

/** The run's workspace page, once its bundle is made; the run closes it, so the close here does nothing. */
export async function serveWorkspaceFixture(): Promise<FixtureServer> {
  const origin = inject('workspacePageOrigin');
  const reply = await fetch(`${origin}/`, { headers: { Accept: 'text/html' } });
  if (!reply.ok) throw new Error(`the workspace page is not served (${reply.status}): ${await reply.text()}`);
  return { origin, close: async () => {} };
}

declare module 'vitest' {
  export interface ProvidedContext {
    workspacePageOrigin: string;
  }
}
