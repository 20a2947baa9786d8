// Screenshots and other files a suite leaves for people to look at, under e2e/artifacts/
// (git-ignored), one folder a suite.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

/** The suite's artifacts folder, made if missing; ends with a slash so names append directly. */
export function artifactsFolder(name: string): string {
  const folder = fileURLToPath(new URL(`../artifacts/${name}/`, import.meta.url));
  mkdirSync(folder, { recursive: true });
  return folder;
}
