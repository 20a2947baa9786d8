// End-to-end suites: a real engine (Debian's chromium, or the shell under Xvfb)
// against the built web client and the development mail service on loopback.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import { velmoraI18n } from '../web/i18n/build/vite-plugin';

export default defineConfig({
  resolve: { alias: { '@': fileURLToPath(new URL('../web', import.meta.url)) } },
  // Web modules that suites import directly (the request layer) read the API origin at load.
  define: { __VELMORA_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787') },
  // ...and word their failures from the catalogue.
  plugins: [velmoraI18n()],
  test: {
    root: fileURLToPath(new URL('..', import.meta.url)),
    include: ['e2e/**/*.e2e.test.ts'],
    // One development mail service on the built apiOrigin's port for the whole run, then one
    // chromium and one built workspace page that the suites share.
    globalSetup: [
      fileURLToPath(new URL('./harness/mail-service-setup.ts', import.meta.url)),
      fileURLToPath(new URL('./harness/shared-client-setup.ts', import.meta.url)),
    ],
    // A test that hits its limit names the step it was waiting on.
    setupFiles: [fileURLToPath(new URL('./harness/waiting-report.ts', import.meta.url))],
    environment: 'node',
    // Suites share the loopback ports of the development service: run files one at a time.
    fileParallelism: false,
    // ...in one worker for the shard rather than a fresh process per file, which paid node's
    // start and the browser library's import (about 3 s of CPU) again for every file. Each suite
    // still opens its own browser context and resets the service; the harness keeps no state
    // between suites that a fresh process would have cleared.
    isolate: false,
    testTimeout: 60_000,
    hookTimeout: 120_000,
    // A condition polled for one second fails whenever the machine is busy for one second.
    expect: { poll: { timeout: 15_000 } },
  },
});
