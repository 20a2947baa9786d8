// The offline fixture page, bundled against a given mail service and served from one fixed
// loopback origin, so its IndexedDB survives a reload.
import { fileURLToPath } from 'node:url';
import { buildAndServeFixturePage, type FixtureServer } from '../harness/fixture-page';

export function serveOfflineFixture(apiOrigin: string): Promise<FixtureServer> {
  return buildAndServeFixturePage(fileURLToPath(new URL('./fixture', import.meta.url)), {
    apiOrigin,
    minify: false,
    aliases: [{ find: /^@\/ui\/toast$/, replacement: fileURLToPath(new URL('../harness/toast-stub.ts', import.meta.url)) }],
  });
}
