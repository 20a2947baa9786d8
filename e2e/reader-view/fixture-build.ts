// Builds the message view fixture page against a given mail service origin.
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import tailwindcss from '@tailwindcss/vite';
import { build } from 'vite';
import { velmoraI18n } from '../../web/i18n/build/vite-plugin';

const HERE = fileURLToPath(new URL('.', import.meta.url));

export async function buildReaderViewFixture(outDir: string, apiOrigin: string): Promise<void> {
  await build({
    configFile: false,
    logLevel: 'warn',
    root: join(HERE, 'fixture'),
    base: '/',
    plugins: [vue(), tailwindcss(), velmoraI18n()],
    resolve: { alias: [{ find: /^@\//, replacement: `${join(HERE, '../../web')}/` }] },
    define: {
      __VELMORA_API_ORIGIN__: JSON.stringify(apiOrigin),
      __VELMORA_FONT_STYLE_HOST__: JSON.stringify('fonts.test'),
      __VELMORA_APP_VERSION__: JSON.stringify('1.0.0'),
      __VELMORA_BUILD_TIME__: JSON.stringify('2026-01-01T00:00:00.000Z'),
    },
    build: { outDir, emptyOutDir: true, target: 'es2022', minify: false },
  });
}
