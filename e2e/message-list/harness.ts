// The message list fixture, bundled into a throw-away folder here (never dist/) and served
// on loopback.
import { fileURLToPath } from 'node:url';
import { buildAndServeFixturePage, type FixtureServer } from '../harness/fixture-page';

export type { FixtureServer };

export function serveMessageListFixture(): Promise<FixtureServer> {
  return buildAndServeFixturePage(fileURLToPath(new URL('./fixture', import.meta.url)));
}
