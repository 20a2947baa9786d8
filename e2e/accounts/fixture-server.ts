// The accounts fixture, bundled with the client's own plugins and talking to the given mail
// service.
import { fileURLToPath } from 'node:url';
import { CLIENT_STATIC_DIR, buildAndServeFixturePage, type FixtureServer } from '../harness/fixture-page';

export type { FixtureServer };

export function serveAccountsFixture(apiOrigin: string): Promise<FixtureServer> {
  return buildAndServeFixturePage(fileURLToPath(new URL('./fixture', import.meta.url)), { apiOrigin, publicDir: CLIENT_STATIC_DIR, historyRoutes: true });
}
