// Unit tests live beside the code they test: web/** in happy-dom (jsdom where a file asks for
// it), tools/** in node.
import { readdirSync, readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import vue from '@vitejs/plugin-vue';
import { velmoraI18n } from './web/i18n/build/vite-plugin';

const alias = { '@': fileURLToPath(new URL('./web', import.meta.url)) };
const define = {
  __VELMORA_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787'),
  __VELMORA_FONT_STYLE_HOST__: JSON.stringify('fonts.test'),
  __VELMORA_APP_VERSION__: JSON.stringify('1.0.0'),
  __VELMORA_BUILD_TIME__: JSON.stringify('2026-01-01T00:00:00.000Z'),
};

// Files that ask for jsdom in their first line run as a project of their own, so that each
// project's worker keeps one environment from file to file.
const webTests = (readdirSync('web', { recursive: true }) as string[])
  .filter((file) => file.endsWith('.test.ts'))
  .map((file) => `web/${file}`);
const jsdomTests = webTests.filter((file) =>
  readFileSync(file, 'utf8').startsWith('// @vitest-environment jsdom'),
);

// Starting a worker, its DOM and the packages for every file cost more than the tests
// themselves: web files share them, and web/test-isolation.ts resets what a file leaves.
// The stand-in IndexedDB goes through the module reset too, so each file that imports it
// gets its own empty one and the others none.
const sharedWorker = {
  isolate: false,
  setupFiles: ['web/test-isolation.ts'],
  server: { deps: { inline: ['fake-indexeddb'] } },
};

export default defineConfig({
  plugins: [vue(), velmoraI18n()],
  resolve: { alias },
  define,
  test: {
    // A worker a core: the runner's own process does little once the files are handed out, and
    // its default (a core less) ran the whole suite in one worker on two cores.
    maxWorkers: availableParallelism(),
    projects: [
      {
        extends: true,
        test: {
          name: 'web',
          environment: 'happy-dom',
          include: ['web/**/*.test.ts'],
          exclude: jsdomTests,
          ...sharedWorker,
          sequence: { groupOrder: 0 },
        },
      },
      {
        extends: true,
        test: { name: 'web-jsdom', environment: 'jsdom', include: jsdomTests, ...sharedWorker, sequence: { groupOrder: 1 } },
      },
      {
        extends: true,
        test: {
          name: 'tools',
          environment: 'node',
          include: ['tools/**/*.test.ts', 'scripts/**/*.test.ts'],
          sequence: { groupOrder: 2 },
        },
      },
    ],
  },
});
