// Builds the reader fixture page and serves it next to a "remote" server that logs every
// request, so a table can tell exactly what a drawn mail fetched.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import { createServer as createTlsServer } from 'node:https';
import { readFile } from 'node:fs/promises';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildFixturePage } from '../harness/fixture-page';
import { CONTENT_TYPES, fileInFolder, listenOnLoopback } from '../harness/loopback';

const HERE = fileURLToPath(new URL('.', import.meta.url));
export const FIXTURE_OUT = resolve(HERE, '../artifacts/reader-fixture');

export async function buildReaderFixture(outDir: string = FIXTURE_OUT): Promise<void> {
  await buildFixturePage(join(HERE, 'fixture'), { outDir, minify: false });
}

const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');

export interface LoggingServer {
  origin: string;
  /** Paths requested so far, in order. */
  requests: string[];
  close(): Promise<void>;
}

/** The page origin: the fixture's files, and a 1 px image for any other path (the sentinels). */
export async function serveFixture(): Promise<LoggingServer> {
  const requests: string[] = [];
  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    requests.push(path);
    const file = await fileInFolder(FIXTURE_OUT, path);
    if (file) {
      res.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' }).end(await readFile(file));
      return;
    }
    res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' }).end(PNG);
  });
  return { ...(await listenOnLoopback(server)), requests };
}

export const HOST_TAKEOVER_SHEET =
  ':host,html,body{position:fixed!important;inset:0!important;z-index:2147483647!important;background:red!important;display:block!important}';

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
    // A sheet that, were it ever loaded, would take the whole window over.
    if (path.endsWith('.css')) res.writeHead(200, { ...headers, 'Content-Type': 'text/css' }).end(HOST_TAKEOVER_SHEET);
    else if (path.endsWith('.woff')) res.writeHead(404, headers).end();
    else if (path.endsWith('.html')) res.writeHead(200, { ...headers, 'Content-Type': 'text/html' }).end('<p>remote</p>');
    else res.writeHead(200, { ...headers, 'Content-Type': 'image/png' }).end(PNG);
  };
  const server = tls ? createTlsServer(tls, answer) : createServer(answer);
  return { ...(await listenOnLoopback(server, { scheme: tls ? 'https' : 'http' })), requests };
}
