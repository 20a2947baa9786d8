// Serves the kit fixture page through a Vite dev server with the client's own
// plugins; nothing of it is part of the built client.
import { fileURLToPath } from 'node:url';
import { createServer, type ViteDevServer } from 'vite';
import vue from '@vitejs/plugin-vue';
import tailwindcss from '@tailwindcss/vite';
import { velmoraI18n } from '../../web/i18n/build/vite-plugin';

export interface KitServer {
  origin: string;
  close(): Promise<void>;
}

export async function serveKitFixture(): Promise<KitServer> {
  const server: ViteDevServer = await createServer({
    configFile: false,
    root: fileURLToPath(new URL('./fixture', import.meta.url)),
    resolve: { alias: { '@': fileURLToPath(new URL('../../web', import.meta.url)) } },
    plugins: [vue(), tailwindcss(), velmoraI18n()],
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
    logLevel: 'error',
    clearScreen: false,
  });
  await server.listen();
  const origin = server.resolvedUrls?.local[0]?.replace(/\/$/, '');
  if (!origin) throw new Error('kit fixture server has no address');
  return { origin, close: () => server.close() };
}
