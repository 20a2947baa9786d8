// One instance per profile: the program started a second time on the same
// profile brings the running window to the front and ends, leaving one process.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  createProfile,
  launchDesktop,
  shellExecutable,
  stopDesktop,
  topLevelWindows,
  windowViewable,
} from '../harness/desktop';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/desktop');

async function until(condition: () => Promise<boolean>, timeoutMs: number): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition().catch(() => false))) {
    if (Date.now() > deadline) throw new Error(`not so within ${timeoutMs} ms`);
    await new Promise((done) => setTimeout(done, 200));
  }
}

/** The ids of the running processes of this executable with this HOME. */
function processesOf(executable: string, home: string): number[] {
  const found: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const argv0 = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (argv0 === executable && environ.includes(`HOME=${home}`)) found.push(Number(entry));
    } catch {
      // Ended meanwhile, or not ours to read.
    }
  }
  return found;
}

describe('desktop shell, one instance per profile', () => {
  it('a second start brings the first window to the front and ends', async () => {
    const profile = createProfile();
    const executable = shellExecutable('velmora-mail');
    const run = launchDesktop(executable, { profile });
    try {
      // The shown windows by name as xwininfo lists them, top of the stack first (GTK keeps
      // hidden helper windows too).
      const stacking = async () => {
        const shown: string[] = [];
        for (const w of await topLevelWindows(run)) if (await windowViewable(run, w.id)) shown.push(w.name);
        return shown;
      };
      const above = async (upper: string, lower: string) => {
        const names = await stacking();
        return names.includes(upper) && names.includes(lower) && names.indexOf(upper) < names.indexOf(lower);
      };
      // A start on two busy cores can take most of a minute before the window shows.
      await until(async () => (await stacking()).includes('Velmora Mail'), 90_000);
      // Another program's window covers it.
      await run.xClient('sh', ['-c', 'xmessage -geometry 1500x900+50+50 covering >/dev/null 2>&1 &']);
      await until(() => above('xmessage', 'Velmora Mail'), 10_000);

      // The second start, on the same display and profile, ends by itself with 0.
      const env = Object.entries(profile.env).map(([key, value]) => `${key}=${value}`);
      const second = await run.xClient('env', [...env, executable]);
      expect(second).toContain('already running for this profile');
      await run.waitForLine((line) => line.startsWith('[shell] a later start on this profile handed over'), 10_000);
      await until(() => above('Velmora Mail', 'xmessage'), 10_000);
      await run.screenshot(join(ARTIFACTS, 'second-start-raised.png'));

      expect(processesOf(executable, profile.env.HOME)).toEqual([run.pid()]);
      run.signal('SIGTERM');
      expect((await run.exited).code).toBe(0);
    } finally {
      await stopDesktop(run);
      profile.remove();
    }
  }, 180_000);
});
