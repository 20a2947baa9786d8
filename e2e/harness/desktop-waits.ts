// Waiting on the desktop shell from outside: what its web view has put on disk in its profile
// (the engine writes local storage a moment after the page sets it, so a test that quits the
// shell waits for the bytes first), and conditions polled on this side.
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { waitingOn } from './waiting-steps';

/** True once the text is in one of the engine's local storage files under the home folder (UTF-8 or UTF-16). */
export function storedOnDisk(home: string, text: string): boolean {
  const needles = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  const walk = (folder: string): string[] =>
    readdirSync(folder).flatMap((name) => {
      const path = join(folder, name);
      return statSync(path).isDirectory() ? walk(path) : [path];
    });
  if (!existsSync(home)) return false;
  return walk(home)
    .filter((path) => /localstorage/i.test(path))
    .some((path) => {
      const bytes = readFileSync(path);
      return needles.some((needle) => bytes.includes(needle));
    });
}

/** Polls a check on this side until it holds; a check that throws has not held yet. */
export function until(check: () => boolean | Promise<boolean>, what: string, timeoutMs = 30_000): Promise<void> {
  const polling = (async () => {
    const deadline = Date.now() + timeoutMs;
    while (!(await Promise.resolve().then(check).catch(() => false))) {
      if (Date.now() > deadline) throw new Error(`gave up waiting for ${what} within ${timeoutMs} ms`);
      await new Promise((done) => setTimeout(done, 200));
    }
  })();
  return waitingOn(what, polling);
}
