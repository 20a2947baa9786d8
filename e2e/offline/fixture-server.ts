// Builds the offline fixture page against a given mail service origin; served from one fixed
// loopback origin, its IndexedDB survives a reload.
import { fileURLToPath } from 'node:url';
import { buildFixturePage } from '../harness/fixture-page';

export async function buildOfflineFixture(outDir: string, apiOrigin: string): Promise<void> {
  await buildFixturePage(fileURLToPath(new URL('./fixture', import.meta.url)), {
    outDir,
    apiOrigin,
    minify: false,
    aliases: [{ find: /^@\/ui\/toast$/, replacement: fileURLToPath(new URL('../harness/toast-stub.ts', import.meta.url)) }],
  });
}
