// The build settings the web client compiles in (see scripts/prepare-build-settings.mjs).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export interface BuildSettings {
  apiOrigin: string;
  makerDomain: string;
  cdnHost: string;
  fontStyleHost: string;
  fontFileHost: string;
  updatePublicKey: string;
}

export function readBuildSettings(): BuildSettings {
  const file = fileURLToPath(new URL('./build/generated/build-settings.json', import.meta.url));
  try {
    return JSON.parse(readFileSync(file, 'utf8')) as BuildSettings;
  } catch {
    throw new Error(`missing ${file}: run "node scripts/prepare-build-settings.mjs" first`);
  }
}
