// Builds the offline fixture page against a given mail service origin and serves it from a
// fixed loopback origin, so its IndexedDB survives a reload.
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const HERE = fileURLToPath(new URL('.', import.meta.url));
const TYPES: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export interface FixtureServer {
  origin: string;
  close(): Promise<void>;
}

export async function buildOfflineFixture(outDir: string, apiOrigin: string): Promise<void> {
  await build({
    configFile: false,
    logLevel: 'warn',
    root: join(HERE, 'fixture'),
    base: '/',
    resolve: {
      alias: [
        { find: /^@\/ui\/toast$/, replacement: join(HERE, 'toast-stub.ts') },
        { find: /^@\//, replacement: `${join(HERE, '../../web')}/` },
      ],
    },
    define: {
      __VELMORA_API_ORIGIN__: JSON.stringify(apiOrigin),
      __VELMORA_FONT_STYLE_HOST__: JSON.stringify('fonts.test'),
      __VELMORA_APP_VERSION__: JSON.stringify('1.0.0'),
    },
    build: { outDir, emptyOutDir: true, target: 'es2022', minify: false },
  });
}

export async function serveFolder(root: string): Promise<FixtureServer> {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root)) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}
