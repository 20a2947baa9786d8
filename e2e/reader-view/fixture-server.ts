// The message view fixture page, bundled against a given mail service and served on loopback.
import { fileURLToPath } from 'node:url';
import { buildAndServeFixturePage, type FixtureServer } from '../harness/fixture-page';

export function serveReaderViewFixture(apiOrigin: string): Promise<FixtureServer> {
  return buildAndServeFixturePage(fileURLToPath(new URL('./fixture', import.meta.url)), { apiOrigin, minify: false });
}
