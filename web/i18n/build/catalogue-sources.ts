// Reads the catalogue sources (one JSON file per locale per namespace) from disk.
// Used by the build plugin and by the catalogue checks; never shipped.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export type CatalogueTree = { [key: string]: string | CatalogueTree };
export type CatalogueSources = Record<string, Record<string, CatalogueTree>>;

// Under a page-like test environment import.meta.url is not a file URL; dirname still is a path.
const here = import.meta.dirname ?? dirname(fileURLToPath(import.meta.url));
export const CATALOGUE_DIR = join(here, '..', 'catalogues');

export function catalogueFiles(dir = CATALOGUE_DIR): { locale: string; namespace: string; path: string }[] {
  const files: { locale: string; namespace: string; path: string }[] = [];
  for (const locale of readdirSync(dir).sort()) {
    for (const file of readdirSync(join(dir, locale)).sort()) {
      if (!file.endsWith('.json')) continue;
      files.push({ locale, namespace: file.slice(0, -'.json'.length), path: join(dir, locale, file) });
    }
  }
  return files;
}

export function readCatalogueSources(dir = CATALOGUE_DIR): CatalogueSources {
  const sources: CatalogueSources = {};
  for (const { locale, namespace, path } of catalogueFiles(dir)) {
    const tree = JSON.parse(readFileSync(path, 'utf8')) as unknown;
    assertTree(tree, `${locale}/${namespace}.json`);
    (sources[locale] ??= {})[namespace] = tree;
  }
  return sources;
}

/** Flattens a namespace tree into dotted keys → texts. */
export function flattenCatalogue(namespaces: Record<string, CatalogueTree>): Map<string, string> {
  const flat = new Map<string, string>();
  const walk = (tree: CatalogueTree, prefix: string) => {
    for (const [key, value] of Object.entries(tree)) {
      const path = `${prefix}.${key}`;
      if (typeof value === 'string') flat.set(path, value);
      else walk(value, path);
    }
  };
  for (const [namespace, tree] of Object.entries(namespaces)) walk(tree, namespace);
  return flat;
}

function assertTree(value: unknown, where: string): asserts value is CatalogueTree {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error(`${where}: a catalogue must be an object of texts`);
  }
  for (const [key, entry] of Object.entries(value)) {
    if (typeof entry === 'string') continue;
    assertTree(entry, `${where} → ${key}`);
  }
}
