// Bundles the workspace page once for a sharded run (scripts/e2e-run.mjs), so that no shard
// bundles it again inside its first suite's set-up.
// Usage: npx tsx e2e/workspace/build-shared-page.ts <out folder>
import { readBuildSettings } from '../../build-settings';
import { buildWorkspacePage } from './fixture-build';

const [outDir] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: build-shared-page.ts <out folder>');
  process.exit(2);
}
// The service runs on loopback at the port the client was built against (mail-service-setup.ts).
const port = new URL(readBuildSettings().apiOrigin).port;
await buildWorkspacePage(outDir, `http://127.0.0.1:${port}`);
