// Serves the built web client (dist/) on loopback the way a web host would:
// a file when it exists, else the host page for the client's history routes.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { CONTENT_TYPES, fileInFolder, listenOnLoopback, type LoopbackServer } from './loopback';

export const DIST_DIR = resolve(fileURLToPath(new URL('../../dist', import.meta.url)));

export type StaticServer = LoopbackServer;

export async function serveDist(port = 0): Promise<StaticServer> {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    let file = await fileInFolder(DIST_DIR, url.pathname);
    if (!file && url.pathname.startsWith('/assets/')) {
      res.writeHead(404).end('not found');
      return;
    }
    file ??= join(DIST_DIR, 'index.html');
    const body = await readFile(file);
    res.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(body);
  });
  return listenOnLoopback(server, { port });
}
