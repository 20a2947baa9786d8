import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import vue from '@vitejs/plugin-vue';
import tailwindcss from '@tailwindcss/vite';
import { readBuildSettings } from './build-settings';
import { darkScopeCheck } from './web/app/styles/dark-scope';
import { velmoraI18n } from './web/i18n/build/vite-plugin';
import { hostingHeaders } from './web/public/hosting-headers';
import { noCodeGeneration } from './web/public/no-code-generation';
import { serviceWorkerBuild } from './web/public/service-worker';

const settings = readBuildSettings();
const packageVersion = (JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string }).version;
// One build time for the whole build: the version stamp and the compiled-in value must agree.
const buildTime = new Date().toISOString();

function sourceRevision(): string {
  try {
    // Exactly seven digits: an abbreviated revision may grow longer to stay unique.
    return execFileSync('git', ['rev-parse', 'HEAD'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim().slice(0, 7);
  } catch {
    // A source tree without its history still gets a well-formed stamp.
    return '0000000';
  }
}

/**
 * The host page is also served as "/app-shell.html" (the web build's service worker answers
 * navigations with it). It must be a byte-identical copy, so both carry the same inline
 * pre-paint script and the asset store can give both the same script hash.
 */
function hostPageFiles(): Plugin {
  return {
    name: 'velmora-host-page',
    apply: 'build',
    enforce: 'post',
    transformIndexHtml: {
      order: 'post',
      // After the entry module and the style sheet that the build puts in the head.
      handler: () => [{ tag: 'link', attrs: { rel: 'manifest', href: '/manifest.webmanifest' }, injectTo: 'head' }],
    },
    generateBundle: {
      // After the host page itself has been written into the bundle.
      order: 'post',
      handler(_options, bundle) {
        const hostPage = bundle['index.html'];
        if (!hostPage || hostPage.type !== 'asset') this.error('the build produced no index.html');
        this.emitFile({ type: 'asset', fileName: 'app-shell.html', source: hostPage.source });
        const stamp = { buildTime, version: packageVersion, commit: sourceRevision() };
        this.emitFile({ type: 'asset', fileName: 'version.json', source: `${JSON.stringify(stamp, null, 2)}\n` });
        this.emitFile({ type: 'asset', fileName: '_headers', source: hostingHeaders(settings, String(hostPage.source)) });
      },
    },
  };
}

export default defineConfig({
  root: fileURLToPath(new URL('./web/public', import.meta.url)),
  publicDir: fileURLToPath(new URL('./web/public/static', import.meta.url)),
  base: '/',
  resolve: {
    alias: { '@': fileURLToPath(new URL('./web', import.meta.url)) },
  },
  define: {
    __VELMORA_API_ORIGIN__: JSON.stringify(settings.apiOrigin),
    __VELMORA_FONT_STYLE_HOST__: JSON.stringify(settings.fontStyleHost),
    __VELMORA_APP_VERSION__: JSON.stringify(packageVersion),
    __VELMORA_BUILD_TIME__: JSON.stringify(buildTime),
  },
  plugins: [vue(), tailwindcss(), velmoraI18n(), noCodeGeneration(), darkScopeCheck(), hostPageFiles(), serviceWorkerBuild()],
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
  },
  server: { host: '127.0.0.1', port: 7004, strictPort: true },
});
