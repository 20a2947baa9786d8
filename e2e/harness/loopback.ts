// Small servers on loopback for test pages: listening on a free port, and finding a page's
// files in its folder without ever leaving it.
import type { Server } from 'node:http';
import { stat } from 'node:fs/promises';
import { join, normalize, sep } from 'node:path';

export interface LoopbackServer {
  origin: string;
  close(): Promise<void>;
}

/** Content types of the files a web build holds. */
export const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
};

/** Starts `server` on 127.0.0.1 (port 0 picks a free one) and answers its origin and a close. */
export async function listenOnLoopback(server: Server, options: { port?: number; scheme?: 'http' | 'https' } = {}): Promise<LoopbackServer> {
  await new Promise<void>((done) => server.listen(options.port ?? 0, '127.0.0.1', done));
  const address = server.address();
  if (!address || typeof address === 'string') throw new Error('loopback server has no port');
  return {
    origin: `${options.scheme ?? 'http'}://127.0.0.1:${address.port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

/** The file a request path names inside `root` ("/" is index.html), or null when it is missing or outside. */
export async function fileInFolder(root: string, pathname: string): Promise<string | null> {
  const file = normalize(join(root, pathname === '/' ? 'index.html' : decodeURIComponent(pathname)));
  if (!file.startsWith(root.endsWith(sep) ? root : root + sep)) return null;
  const found = await stat(file).catch(() => null);
  return found?.isFile() ? file : null;
}
