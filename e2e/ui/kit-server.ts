// Serves the kit fixture page, bundled with the client's own plugins into a throw-away folder;
// nothing of it is part of the built client.
import { fileURLToPath } from 'node:url';
import { CLIENT_STATIC_DIR, buildAndServeFixturePage, type FixtureServer } from '../harness/fixture-page';
import { e2eMailServiceOrigin } from '../harness/mail-service';

export function serveKitFixture(): Promise<FixtureServer> {
  return buildAndServeFixturePage(fileURLToPath(new URL('./fixture', import.meta.url)), {
    apiOrigin: e2eMailServiceOrigin(),
    publicDir: CLIENT_STATIC_DIR,
    historyRoutes: true,
  });
}
