import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import tailwindcss from '@tailwindcss/vite';
import { readBuildSettings } from './build-settings';

const settings = readBuildSettings();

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
    __VELMORA_APP_VERSION__: JSON.stringify(process.env.npm_package_version ?? '1.0.0'),
  },
  plugins: [vue(), tailwindcss()],
  build: {
    outDir: fileURLToPath(new URL('./dist', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
  },
  server: { host: '127.0.0.1', port: 7004, strictPort: true },
});
