// The run's workspace page for the suites: the workspace fixture bundled once for the run
// (fixture-build.ts, started by the run's global setup). Suites share the one server; each
// opens its pages in a fresh browser context, so nothing of one suite's storage reaches the next.
import { inject } from 'vitest';
import type { FixtureServer } from '../harness/fixture-page';

export type { FixtureServer };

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
