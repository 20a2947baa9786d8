// Unit tests live beside the code they test: web/** in happy-dom, tools/** in node.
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

export default defineConfig({
  plugins: [vue(), velmoraI18n()],
  resolve: { alias },
  define,
  test: {
    projects: [
      {
        extends: true,
        test: { name: 'web', environment: 'happy-dom', include: ['web/**/*.test.ts'] },
      },
      {
        extends: true,
        test: { name: 'tools', environment: 'node', include: ['tools/**/*.test.ts', 'scripts/**/*.test.ts'] },
      },
    ],
  },
});
