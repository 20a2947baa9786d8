// Builds the message view fixture page against a given mail service origin.
import { fileURLToPath } from 'node:url';
import { buildFixturePage } from '../harness/fixture-page';

export async function buildReaderViewFixture(outDir: string, apiOrigin: string): Promise<void> {
  await buildFixturePage(fileURLToPath(new URL('./fixture', import.meta.url)), { outDir, apiOrigin, minify: false });
}
