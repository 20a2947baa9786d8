// Builds the reader fixture page and serves it next to a "remote" server that logs every
// request, so a table can tell exactly what a drawn mail fetched.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import { build } from 'vite';
import { velmoraI18n } from '../../web/i18n/build/vite-plugin';

const HERE = fileURLToPath(new URL('.', import.meta.url));
export const FIXTURE_OUT = resolve(HERE, '../artifacts/reader-fixture');

export async function buildReaderFixture(outDir: string = FIXTURE_OUT): Promise<void> {
  await build({
    configFile: false,
    logLevel: 'warn',
    root: join(HERE, 'fixture'),
    base: '/',
    plugins: [vue(), velmoraI18n()],
    resolve: { alias: { '@': resolve(HERE, '../../web') } },
    define: {
      __VELMORA_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787'),
      __VELMORA_FONT_STYLE_HOST__: JSON.stringify('fonts.test'),
      __VELMORA_APP_VERSION__: JSON.stringify('1.0.0'),
    },
    build: { outDir, emptyOutDir: true, target: 'es2022', minify: false },
  });
}

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
const TYPES: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };

export interface LoggingServer {
  origin: string;
  /** Paths requested so far, in order. */
  requests: string[];
  close(): Promise<void>;
}

async function listen(server: Server, scheme = 'http'): Promise<string> {
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('server has no port');
  return `${scheme}://127.0.0.1:${address.port}`;
}

function closer(server: Server) {
  return () => new Promise<void>((done) => server.close(() => done()));
}

/** The page origin: the fixture's files, and a 1 px image for any other path (the sentinels). */
export async function serveFixture(): Promise<LoggingServer> {
  const requests: string[] = [];
  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    requests.push(path);
    const file = normalize(join(FIXTURE_OUT, path === '/' ? 'index.html' : path));
    if (file.startsWith(FIXTURE_OUT)) {
      try {
        const body = await readFile(file);
        res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
        return;
      } catch {
        /* not a fixture file */
      }
    }
    res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' }).end(PNG);
  });
  const origin = await listen(server);
  return { origin, requests, close: closer(server) };
}

/** A certificate and its key (PEM) for an https "remote" server. */
export interface TlsIdentity {
  cert: string;
  key: string;
}

/** The "remote" sender's server: logs and answers every path with something loadable; https when given a certificate. */
export async function serveRemote(tls?: TlsIdentity): Promise<LoggingServer> {
  const requests: string[] = [];
  const answer = (req: IncomingMessage, res: ServerResponse) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    requests.push(path);
    const headers = { 'Cache-Control': 'no-store', 'Access-Control-Allow-Origin': '*' };
    if (path.endsWith('.css')) res.writeHead(200, { ...headers, 'Content-Type': 'text/css' }).end('');
    else if (path.endsWith('.woff')) res.writeHead(404, headers).end();
    else if (path.endsWith('.html')) res.writeHead(200, { ...headers, 'Content-Type': 'text/html' }).end('<p>remote</p>');
    else res.writeHead(200, { ...headers, 'Content-Type': 'image/png' }).end(PNG);
  };
  const server = tls ? createTlsServer(tls, answer) : createServer(answer);
  const origin = await listen(server, tls ? 'https' : 'http');
  return { origin, requests, close: closer(server) };
}
