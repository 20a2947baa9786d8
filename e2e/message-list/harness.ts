// Bundles the message list fixture with Vite into a throw-away folder here (never dist/) and
// serves it on loopback. The benchmark uses it too.
import { createServer, type Server } from 'node:http';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import tailwindcss from '@tailwindcss/vite';
import { build } from 'vite';
import { velmoraI18n } from '../../web/i18n/build/vite-plugin';

const HERE = fileURLToPath(new URL('.', import.meta.url));
const TYPES: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export interface FixtureServer {
  origin: string;
  close(): Promise<void>;
}

export async function serveMessageListFixture(): Promise<FixtureServer> {
  // Under a ".vite" folder, which git ignores.
  const scratch = join(HERE, '.vite');
  mkdirSync(scratch, { recursive: true });
  const outDir = mkdtempSync(join(scratch, 'fixture-'));
  await build({
    configFile: false,
    logLevel: 'warn',
    root: join(HERE, 'fixture'),
    base: '/',
    plugins: [vue(), tailwindcss(), velmoraI18n()],
    resolve: { alias: { '@': resolve(HERE, '../../web') } },
    define: {
      __VELMORA_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787'),
      __VELMORA_FONT_STYLE_HOST__: JSON.stringify('fonts.test'),
      __VELMORA_APP_VERSION__: JSON.stringify('1.0.0'),
    },
    build: { outDir, emptyOutDir: true, target: 'es2022' },
  });

  const server: Server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = normalize(join(outDir, path === '/' ? 'index.html' : path));
    try {
      if (!file.startsWith(outDir)) throw new Error('outside');
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('fixture server has no port');
  return {
    origin: `http://127.0.0.1:${address.port}`,
    close: async () => {
      await new Promise<void>((done) => server.close(() => done()));
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
