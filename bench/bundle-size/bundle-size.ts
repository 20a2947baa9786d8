// Bundle size of the web client as the desktop asset store holds it (each file Brotli-compressed
// by itself, 22-bit window). Builds the client into build/bench-bundle-size and prints:
//   - the initial load: the host page's entry script with its static imports and style sheets;
//   - each route's lazy chunk and what it adds on first use;
//   - the first screen (initial load + the login page a signed-out start lands on)
//     as a share of the 200 kB budget.
// Run: npx tsx bench/bundle-size/bundle-size.ts
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { build, type Manifest } from 'vite';

const ROOT = fileURLToPath(new URL('../..', import.meta.url));
const OUT_DIR = join(ROOT, 'build', 'bench-bundle-size');
const FIRST_SCREEN_BUDGET = 200_000;

// The login page is what a signed-out start lands on.
const isLoginPage = (src: string) => /login/i.test(src);

// Shared chunks appear in many closures; each file is compressed once.
const sizes = new Map<string, { raw: number; compressed: number }>();
function compressedSize(file: string): { raw: number; compressed: number } {
  const known = sizes.get(file);
  if (known) return known;
  const bytes = readFileSync(join(OUT_DIR, file));
  const compressed = brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_LGWIN]: 22 },
  });
  const size = { raw: bytes.length, compressed: compressed.length };
  sizes.set(file, size);
  return size;
}

/** The chunk's own file, its static imports and all their style sheets, minus what is already loaded. */
function closure(manifest: Manifest, key: string, loaded: Set<string>): string[] {
  const files: string[] = [];
  const visit = (k: string) => {
    const chunk = manifest[k];
    if (!chunk || loaded.has(chunk.file)) return;
    loaded.add(chunk.file);
    files.push(chunk.file);
    for (const css of chunk.css ?? []) {
      if (!loaded.has(css)) {
        loaded.add(css);
        files.push(css);
      }
    }
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  visit(key);
  return files;
}

const kB = (bytes: number) => `${(bytes / 1000).toFixed(1).padStart(7)} kB`;
const share = (bytes: number) => `${(bytes / FIRST_SCREEN_BUDGET).toFixed(3)} × budget`;

function sum(files: string[]): { raw: number; compressed: number } {
  return files.map(compressedSize).reduce((a, b) => ({ raw: a.raw + b.raw, compressed: a.compressed + b.compressed }), { raw: 0, compressed: 0 });
}

function printFiles(title: string, files: string[]): { raw: number; compressed: number } {
  console.log(title);
  for (const file of files) {
    const size = compressedSize(file);
    console.log(`  ${file.padEnd(48)} ${kB(size.compressed)} compressed  (${(size.compressed / size.raw).toFixed(3)} of ${kB(size.raw).trim()})`);
  }
  const total = sum(files);
  console.log(`  ${'total'.padEnd(48)} ${kB(total.compressed)} compressed  ${share(total.compressed)}`);
  return total;
}

async function main(): Promise<void> {
  await build({
    root: join(ROOT, 'web', 'public'),
    configFile: join(ROOT, 'vite.config.ts'),
    logLevel: 'warn',
    build: { outDir: OUT_DIR, emptyOutDir: true, manifest: true },
  });
  const manifest = JSON.parse(readFileSync(join(OUT_DIR, '.vite', 'manifest.json'), 'utf8')) as Manifest;

  const loaded = new Set<string>();
  const initialFiles = closure(manifest, 'index.html', loaded);
  console.log(`Budget for the first screen: ${kB(FIRST_SCREEN_BUDGET).trim()} compressed (Brotli, 22-bit window, as the asset store holds it)\n`);
  const initial = printFiles('Initial load (host page entry, static imports, style sheets):', initialFiles);

  // Every lazily imported module: the route pages, each loaded on first use.
  let loginChunk = { raw: 0, compressed: 0 };
  const lazyEntries = Object.entries(manifest)
    .filter(([, chunk]) => chunk.isDynamicEntry)
    .sort(([a], [b]) => a.localeCompare(b));
  for (const [key, chunk] of lazyEntries) {
    const source = chunk.src ?? key;
    const size = printFiles(`\nLazy chunk ${source} and what it adds:`, closure(manifest, key, new Set(loaded)));
    if (isLoginPage(source)) loginChunk = size;
  }

  const firstScreen = initial.compressed + loginChunk.compressed;
  const verdict = firstScreen <= FIRST_SCREEN_BUDGET ? 'within budget' : 'OVER BUDGET';
  console.log(`\nFirst screen (initial load + login route): ${kB(firstScreen).trim()} = ${share(firstScreen)} (${verdict})`);
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
