// Serves the kit fixture page through a Vite dev server with the client's own plugins;
// nothing of it is part of the built client.
import { fileURLToPath } from 'node:url';
import { serveFixtureDevPage, type FixtureServer } from '../harness/fixture-page';
import { e2eMailServiceOrigin } from '../harness/mail-service';

export function serveKitFixture(): Promise<FixtureServer> {
  return serveFixtureDevPage(fileURLToPath(new URL('./fixture', import.meta.url)), e2eMailServiceOrigin());
}
