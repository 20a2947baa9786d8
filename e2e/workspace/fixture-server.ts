// Serves the workspace fixture through a Vite dev server with the client's own plugins,
// talking to the run's development mail service.
import { fileURLToPath } from 'node:url';
import { createServer, type ViteDevServer } from 'vite';
import vue from '@vitejs/plugin-vue';
import tailwindcss from '@tailwindcss/vite';
import { velmoraI18n } from '../../web/i18n/build/vite-plugin';

export interface FixtureServer {
  origin: string;
  close(): Promise<void>;
}

export async function serveWorkspaceFixture(apiOrigin: string): Promise<FixtureServer> {
  const server: ViteDevServer = await createServer({
    configFile: false,
    root: fileURLToPath(new URL('./fixture', import.meta.url)),
    publicDir: fileURLToPath(new URL('../../web/public/static', import.meta.url)),
    resolve: { alias: { '@': fileURLToPath(new URL('../../web', import.meta.url)) } },
    plugins: [vue(), tailwindcss(), velmoraI18n()],
    define: {
      __VELMORA_API_ORIGIN__: JSON.stringify(apiOrigin),
      __VELMORA_FONT_STYLE_HOST__: JSON.stringify('fonts.invalid'),
      __VELMORA_APP_VERSION__: JSON.stringify('1.0.0'),
      __VELMORA_BUILD_TIME__: JSON.stringify('2026-01-01T00:00:00.000Z'),
    },
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
    logLevel: 'error',
    clearScreen: false,
  });
  await server.listen();
  const origin = server.resolvedUrls?.local[0]?.replace(/\/$/, '');
  if (!origin) throw new Error('workspace fixture server has no address');
  return { origin, close: () => server.close() };
}
