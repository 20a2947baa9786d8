// The packed web client in the program's own window under Xvfb, opened at "/": the desktop
// platform and layout, the window's class as the launcher entry names it, the login route in
// light and then, after a restart, in the stored dark theme, with the engine reporting no
// policy violation. One instance per profile: the program started a second time on the same
// profile brings the running window to the front and ends, leaving one process.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  createProfile,
  greyLevels,
  launchDesktop,
  shellExecutable,
  stopDesktop,
  topLevelWindows,
  windowViewable,
  type DesktopProfile,
  type DesktopRun,
} from '../harness/desktop';
import { storedOnDisk, until } from '../harness/desktop-waits';
import { freePort, inspectPage, type PageInspector } from './webkit-devtools';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/app');
// The window is 1280 x 800 on a 1600 x 1000 screen, centred.
const WINDOW_REGION = '1280x800+160+100';

const ROOT_STATE = `({
  path: location.pathname,
  platform: document.documentElement.dataset.platform ?? null,
  layout: document.documentElement.dataset.layout ?? null,
  dark: document.documentElement.classList.contains('dark'),
  switcher: document.querySelector('[role="tablist"][aria-label="Preview shell"]') !== null,
})`;

const policyViolations = (inspector: PageInspector) =>
  inspector.console.filter((entry) => entry.source === 'security' || /Content Security Policy|Refused to/i.test(entry.text));

// What the page stores for the dark theme, as it lands in the engine's local storage file.
const THEME_RECORD = 'velmora.theme';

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

// Windows still open when a check fails are closed after the test.
const openRuns = new Set<DesktopRun>();

async function openWindow(profile: DesktopProfile) {
  const port = await freePort();
  const run = launchDesktop(shellExecutable('velmora-mail'), {
    profile,
    env: { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
  });
  openRuns.add(run);
  void run.exited.then(() => openRuns.delete(run));
  // The inspector comes with the page, after the start: over a minute at a load of 80.
  const inspector = await inspectPage(port, 180_000);
  await inspector.waitFor(`document.querySelector('h1')?.textContent?.trim().startsWith('Sign in')`);
  return { run, inspector };
}

/**
 * A picture of the window once it shows the page: the card on the background, not a bare
 * window, taken once the body's colour transition has ended.
 */
async function screenshotPainted(run: DesktopRun, inspector: PageInspector, file: string): Promise<{ mean: number; spread: number }> {
  await inspector.waitFor(`document.getAnimations().every((animation) => animation.playState !== 'running')`, 30_000);
  let levels = { mean: 0, spread: 0 };
  // Each try takes a screenshot, slow on a busy machine: tries are bounded by time.
  const deadline = Date.now() + 30_000;
  while (levels.spread <= 0.02 && Date.now() < deadline) {
    await run.screenshot(file);
    levels = await greyLevels(file, WINDOW_REGION);
    if (levels.spread <= 0.02) await new Promise((done) => setTimeout(done, 250));
  }
  return levels;
}

// The light window stays open for the second start, then quits for the dark one.
describe('web client in the desktop window', () => {
  let profile: DesktopProfile;
  let light: Awaited<ReturnType<typeof openWindow>>;

  beforeAll(() => {
    profile = createProfile();
  });
  afterAll(async () => {
    for (const run of openRuns) await stopDesktop(run);
    profile?.remove();
  });

  // A shell start may take up to a minute and a half on a busy machine.
  it('opens the login route light, in a window of the launcher entry\'s class', async () => {
    light = await openWindow(profile);
    expect(await light.inspector.evaluate(ROOT_STATE)).toEqual({
      path: '/webmail/login',
      platform: 'desktop',
      layout: 'native',
      dark: false,
      switcher: false,
    });
    const lightShot = join(ARTIFACTS, 'login-desktop-window-light.png');
    const lightLevels = await screenshotPainted(light.run, light.inspector, lightShot);
    expect(lightLevels.spread).toBeGreaterThan(0.02);
    expect(lightLevels.mean).toBeGreaterThan(0.8);
    expect(policyViolations(light.inspector)).toEqual([]);
    // Its class is the one the launcher entry names, so launchers match the two.
    const entry = readFileSync(join(process.cwd(), 'packaging/com.velmora.mail.desktop'), 'utf8');
    const wmClass = /^StartupWMClass=(.*)$/m.exec(entry)?.[1];
    expect(wmClass).toBe('com.velmora.mail');
    const window = (await topLevelWindows(light.run)).find((w) => w.name === 'Velmora Mail');
    expect(window).toMatchObject({ instance: wmClass, className: wmClass });
  }, 240_000);

  it('a second start on the same profile brings the first window to the front and ends', async () => {
    const { run } = light;
    const executable = shellExecutable('velmora-mail');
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
    // Another program's window covers it.
    await run.xClient('sh', ['-c', 'xmessage -geometry 1500x900+50+50 covering >/dev/null 2>&1 &']);
    await until(() => above('xmessage', 'Velmora Mail'), 'the covering window above the app');

    // The second start, on the same display and profile, ends by itself with 0.
    const env = Object.entries(profile.env).map(([key, value]) => `${key}=${value}`);
    const second = await run.xClient('env', [...env, executable]);
    expect(second).toContain('already running for this profile');
    await run.waitForLine((line) => line.startsWith('[shell] a later start on this profile handed over'), 30_000);
    await until(() => above('Velmora Mail', 'xmessage'), 'the app above the covering window');
    await run.screenshot(join(ARTIFACTS, 'second-start-raised.png'));
    expect(processesOf(executable, profile.env.HOME)).toEqual([run.pid()]);
  }, 120_000);

  it('opens dark after the stored theme survives a restart', async () => {
    await light.inspector.evaluate(`localStorage.setItem('velmora.theme', 'dark')`);
    // The engine writes local storage to disk a moment later: the app quits once it has.
    await until(() => storedOnDisk(profile.env.HOME, THEME_RECORD), 'the dark theme in local storage on disk');
    light.inspector.close();
    light.run.signal('SIGTERM');
    expect((await light.run.exited).code).toBe(0);

    const dark = await openWindow(profile);
    expect(await dark.inspector.evaluate(ROOT_STATE)).toMatchObject({ platform: 'desktop', layout: 'native', dark: true });
    const darkShot = join(ARTIFACTS, 'login-desktop-window-dark.png');
    const darkLevels = await screenshotPainted(dark.run, dark.inspector, darkShot);
    expect(darkLevels.spread).toBeGreaterThan(0.02);
    expect(darkLevels.mean).toBeLessThan(0.2);
    expect(policyViolations(dark.inspector)).toEqual([]);
    dark.inspector.close();
    dark.run.signal('SIGTERM');
    expect((await dark.run.exited).code).toBe(0);
    // A quit and a start: near two minutes on a busy machine.
  }, 300_000);
});
