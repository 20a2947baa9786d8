// Finds the catalogue keys that the client's code asks for literally: calls of
// t, $t or i18n.global.t whose first argument is a quoted dotted key. Keys built
// at run time cannot be checked here; callers of those ask `te` first.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';

export interface KeyUse {
  key: string;
  file: string;
  line: number;
}

const KEY_CALL = /(?<![\w$])\$?t\(\s*(['"`])([A-Za-z][\w-]*(?:\.[\w-]+)+)\1/g;
const SOURCE = /\.(ts|vue)$/;
const SKIPPED = /(\.test\.ts|\.d\.ts)$/;

export function findKeyUses(text: string, file: string): KeyUse[] {
  const uses: KeyUse[] = [];
  for (const match of text.matchAll(KEY_CALL)) {
    const line = text.slice(0, match.index).split('\n').length;
    uses.push({ key: match[2], file, line });
  }
  return uses;
}

/** The client's own sources under `root` (tests and declarations left out), by path relative to it. */
export function clientSources(root: string): { file: string; source: string }[] {
  const sources: { file: string; source: string }[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) {
        if (entry.name !== 'node_modules') walk(path);
      } else if (SOURCE.test(entry.name) && !SKIPPED.test(entry.name)) {
        sources.push({ file: relative(root, path), source: readFileSync(path, 'utf8') });
      }
    }
  };
  walk(root);
  return sources;
}

export function scanKeyUses(root: string): KeyUse[] {
  return clientSources(root).flatMap(({ file, source }) => findKeyUses(source, file));
}
