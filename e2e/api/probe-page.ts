// Builds the request layer into one script and serves it on a loopback test page, so a suite
// can call the mail API service from inside chromium (real fetch streams, XHR upload progress,
// downloads) against the development mail service.
import { createServer } from 'node:http';
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import { listenOnLoopback, type LoopbackServer } from '../harness/loopback';
import { velmoraI18n } from '../../web/i18n/build/vite-plugin';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

async function bundleProbe(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: 'silent',
    resolve: {
      alias: [
        // The toast store pulls in its component; the probe page shows no toasts.
        { find: /^@\/ui\/toast$/, replacement: here('../harness/toast-stub.ts') },
        { find: /^@\//, replacement: `${here('../../web')}/` },
      ],
    },
    // A library build leaves the bundled libraries' build-mode checks to the page.
    define: { __VELMORA_API_ORIGIN__: JSON.stringify('http://127.0.0.1:8787'), 'process.env.NODE_ENV': JSON.stringify('production') },
    // The request layer words its failures from the catalogue.
    plugins: [velmoraI18n()],
    build: {
      write: false,
      minify: false,
      lib: { entry: here('./browser-probe.ts'), formats: ['iife'], name: 'velmoraApiProbeBundle', fileName: () => 'probe.js' },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rollup.RollupOutput[];
  const chunk = outputs[0].output.find((item) => item.type === 'chunk') as Rollup.OutputChunk;
  return chunk.code;
}

export async function serveProbePage(): Promise<LoopbackServer> {
  const script = await bundleProbe();
  const page = '<!doctype html><meta charset="utf-8"><title>API probe</title><script src="/probe.js"></script>';
  const server = createServer((req, res) => {
    if (req.url === '/probe.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript; charset=utf-8' });
      res.end(script);
    } else {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(page);
    }
  });
  return listenOnLoopback(server);
}
