// Test pages made from a fixture folder with the client's own Vite plugins, never
// through dist/: bundled into a throw-away folder and served on loopback.
import { createServer as createHttpServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { basename, dirname, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vue from '@vitejs/plugin-vue';
import tailwindcss from '@tailwindcss/vite';
import { build, type Plugin } from 'vite';
import { velmoraI18n } from '../../web/i18n/build/vite-plugin';
import { CONTENT_TYPES, fileInFolder, listenOnLoopback, type LoopbackServer } from './loopback';

const WEB_DIR = fileURLToPath(new URL('../../web', import.meta.url));

export type FixtureServer = LoopbackServer;

/** The client's own static files (icons, logos, manifest), for a fixture page that shows them. */
export const CLIENT_STATIC_DIR = join(WEB_DIR, 'public', 'static');

/** A browser asking for a page of the client rather than one of its files. */
function isPageRequest(method: string | undefined, accept: string | undefined, path: string): boolean {
  return method === 'GET' && !!accept?.includes('text/html') && !extname(path);
}

/**
 * The host page of a fixture folder that has none of its own: the folder's `main.ts` mounted
 * on `#app`, titled after the suite's folder.
 */
function fixtureHostPage(fixtureDir: string): Plugin {
  const hostPath = join(fixtureDir, 'index.html');
  const ownPage = existsSync(hostPath);
  const html = [
    '<!doctype html>',
    '<html lang="en">',
    '  <head>',
    '    <meta charset="utf-8" />',
    '    <meta name="viewport" content="width=device-width, initial-scale=1" />',
    `    <title>${basename(dirname(fixtureDir))} fixture</title>`,
    '  </head>',
    '  <body>',
    '    <div id="app"></div>',
    '    <script type="module" src="/main.ts"></script>',
    '  </body>',
    '</html>',
    '',
  ].join('\n');
  return {
    name: 'velmora-fixture-host-page',
    resolveId: (id) => (!ownPage && id === hostPath ? hostPath : null),
    load: (id) => (!ownPage && id === hostPath ? html : null),
  };
}

function buildDefines(apiOrigin: string) {
  return {
    __VELMORA_API_ORIGIN__: JSON.stringify(apiOrigin),
    __VELMORA_FONT_STYLE_HOST__: JSON.stringify('fonts.test'),
    __VELMORA_APP_VERSION__: JSON.stringify('1.0.0'),
    __VELMORA_BUILD_TIME__: JSON.stringify('2026-01-01T00:00:00.000Z'),
  };
}

export interface FixtureBuildOptions {
  /** Minified unless told otherwise. */
  minify?: boolean;
  /** The mail service the page talks to; the built client's own when absent. */
  apiOrigin?: string;
  /** Where the bundle goes; a fresh folder in a scratch folder beside the fixture (".vite", git-ignored) when absent. */
  outDir?: string;
  /** Module stand-ins, looked up before the client's "@/" folder. */
  aliases?: { find: RegExp; replacement: string }[];
  /** Files copied beside the bundle as they are (the client's icons); the fixture's own `public/` when absent. */
  publicDir?: string;
}

/** Bundles `fixtureDir` with the client's own plugins; answers the folder it went to. */
export async function buildFixturePage(fixtureDir: string, options: FixtureBuildOptions = {}): Promise<string> {
  let outDir = options.outDir;
  if (!outDir) {
    const scratch = join(dirname(fixtureDir), '.vite');
    mkdirSync(scratch, { recursive: true });
    outDir = mkdtempSync(join(scratch, 'fixture-'));
  }
  await build({
    configFile: false,
    logLevel: 'warn',
    root: fixtureDir,
    base: '/',
    publicDir: options.publicDir,
    plugins: [vue(), tailwindcss(), velmoraI18n(), fixtureHostPage(fixtureDir)],
    resolve: { alias: [...(options.aliases ?? []), { find: /^@\//, replacement: `${WEB_DIR}/` }] },
    define: buildDefines(options.apiOrigin ?? 'http://127.0.0.1:8787'),
    build: { outDir, emptyOutDir: true, target: 'es2022', minify: options.minify ?? true, rollupOptions: { input: join(fixtureDir, 'index.html') } },
  });
  return outDir;
}

/** Bundles `fixtureDir` (see `buildFixturePage`) and serves it; closing removes the bundle. */
export async function buildAndServeFixturePage(fixtureDir: string, options: FixtureBuildOptions & ServeBuiltOptions = {}): Promise<FixtureServer> {
  const outDir = await buildFixturePage(fixtureDir, options);
  const served = await serveBuiltPage(outDir, options);
  return {
    origin: served.origin,
    close: async () => {
      await served.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

export interface ServeBuiltOptions {
  /** Page requests for paths that name no file (the client's history routes) get the host page. */
  historyRoutes?: boolean;
}

/**
 * As a web host serves a build: the bundle's files carry their content's hash in their names and
 * never change, so the browser keeps them (and their compiled code) across a suite's reloads;
 * everything else is asked for again.
 */
function cachingOf(path: string): Record<string, string> {
  return path.startsWith('/assets/') ? { 'Cache-Control': 'public, max-age=31536000, immutable' } : { 'Cache-Control': 'no-cache' };
}

/**
 * Serves a bundled page folder on loopback. Given a function, the server asks it for the folder
 * at each request, so a bundle can be made on first use; a bundle that failed answers 500.
 */
export async function serveBuiltPage(outDir: string | (() => Promise<string>), options: ServeBuiltOptions = {}): Promise<FixtureServer> {
  const server = createHttpServer(async (req, res) => {
    let root: string;
    try {
      root = typeof outDir === 'string' ? outDir : await outDir();
    } catch (error) {
      res.writeHead(500, { 'Content-Type': 'text/plain; charset=utf-8' }).end(`the page did not build: ${error instanceof Error ? error.message : String(error)}`);
      return;
    }
    const path = new URL(req.url ?? '/', 'http://x').pathname;
    let file = await fileInFolder(root, path);
    if (!file && options.historyRoutes && isPageRequest(req.method, req.headers.accept, path)) file = join(root, 'index.html');
    if (!file) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream', ...cachingOf(path) }).end(await readFile(file));
  });
  return listenOnLoopback(server);
}
