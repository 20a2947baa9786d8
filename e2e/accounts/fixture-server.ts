// The accounts fixture, served live with the client's own plugins and talking to the
// run's development mail service.
import { fileURLToPath } from 'node:url';
import { serveFixtureDevPage, type FixtureServer } from '../harness/fixture-page';

export type { FixtureServer };

export function serveAccountsFixture(apiOrigin: string): Promise<FixtureServer> {
  return serveFixtureDevPage(fileURLToPath(new URL('./fixture', import.meta.url)), apiOrigin);
}
