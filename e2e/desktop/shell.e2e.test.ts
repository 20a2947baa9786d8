// The desktop shell under Xvfb: the test bed runs the real start-up over a
// probe page that reports what the bridge answered. The program itself, over
// the packed web client, is e2e/app/desktop-window's.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  createProfile,
  launchDesktop,
  greyLevels,
  shellExecutable,
  type DesktopProfile,
  type DesktopRun,
} from '../harness/desktop';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/desktop');
const CONTEXT_LINE = 'error: the generated application context failed during its creation';
// The window is 1280 x 800 on a 1600 x 1000 screen, centred.
const WINDOW_REGION = '1280x800+160+100';

interface Report {
  window: string;
  name: string;
  value: unknown;
}

function reports(run: DesktopRun): Map<string, Report> {
  const byName = new Map<string, Report>();
  for (const line of run.lines) {
    if (!line.startsWith('PROBE ')) continue;
    const report = JSON.parse(line.slice('PROBE '.length)) as Report;
    byName.set(`${report.window}:${report.name}`, report);
  }
  return byName;
}

const tagged = (run: DesktopRun, tag: string) =>
  run.lines.filter((line) => line.startsWith(`${tag} `)).map((line) => JSON.parse(line.slice(tag.length + 1)) as unknown);

// Each test starts the shell: on a busy machine a start alone can take most of a minute.
describe('desktop shell', { timeout: 150_000 }, () => {
  let profile: DesktopProfile;
  let testbed: string;

  beforeAll(() => {
    testbed = shellExecutable('velmora-mail-testbed');
    profile = createProfile();
  });
  afterAll(() => profile?.remove());

  it('serves the page under its policy, answers what the access list grants and refuses the rest', async () => {
    const run = launchDesktop(testbed, { profile });
    await run.waitForLine((line) => line.includes('"name":"done"'));
    await run.screenshot(join(ARTIFACTS, 'probe-window.png'));
    const seen = reports(run);
    const value = (name: string) => seen.get(`main:${name}`)?.value;

    expect(value('page')).toEqual({
      origin: 'velmora://localhost',
      secure: true,
      randomUUID: 'function',
      notification: 'function',
      inlineHashed: 'yes',
    });
    const policy = value('policy') as { unlistedRan: boolean; header: string };
    expect(policy.unlistedRan).toBe(false);
    expect(policy.header).toMatch(/script-src 'self' 'unsafe-inline'( 'sha256-[A-Za-z0-9+/]{43}=')+/);

    expect(value('version')).toEqual({ ok: true, value: '1.0.0' });
    expect(value('ungranted')).toEqual({ ok: false, error: 'Command plugin:process|exit not allowed by ACL' });
    expect(value('unregistered')).toEqual({ ok: false, error: 'plugin tray not found' });
    expect(value('notACommand')).toEqual({ ok: false, error: 'Command hello not found' });
    for (const name of ['withoutKey', 'wrongKey']) {
      expect(value(name)).toMatchObject({ ok: false, error: 'Command plugin:app|version refused: invalid invoke key' });
    }
    // A sandboxed inline frame has no bridge, and what it posts to the page is not relayed.
    expect(value('frame')).toEqual({ bridge: 'undefined', handlers: 'undefined', forgedAnswered: false });

    expect(value('alert')).toEqual({ returnedWithin: true });
    expect(tagged(run, 'DIALOG')).toEqual([{ message: 'hello from the page' }]);
    expect(value('confirm')).toEqual({ ok: false, error: 'Command plugin:dialog|confirm not allowed by ACL' });

    // Channel messages arrive in order, the large one fetched by the page.
    expect(value('channel')).toEqual([1, 300000, 2, 3]);
    expect(value('raw')).toEqual({ ok: true, value: { body: 'héllo\n', path: '/tmp/a b' } });
    // Cross-origin requests from the asset origin pass the service's preflight (refused token: 401).
    expect(value('service')).toEqual({ ok: true, value: 401 });
    // An image file's bytes become RGBA pixels (an opaque red 3 x 2 PNG).
    expect(value('image')).toEqual({ size: { width: 3, height: 2 }, first: [255, 0, 0, 255] });

    expect(tagged(run, 'OPEN_URL').sort()).toEqual(
      [
        'https://example.invalid/blank',
        'https://example.invalid/ctrl',
        'https://example.invalid/shift',
        'https://example.invalid/shadow',
        'mailto:someone@example.invalid',
      ].sort(),
    );
    // Clicks left to the web view (no gesture: synthetic) open nothing either.
    expect(tagged(run, 'SYSTEM_OPEN')).toEqual([]);
    expect(value('storage')).toEqual({ localStorage: 0, indexedDB: 0 });
    expect(value('window')).toEqual({ title: 'Velmora Mail', size: { width: 1280, height: 800 }, resizable: true });
    expect(value('stayed')).toBe('velmora://localhost/');

    // The window is 1280 x 800, centred; the screen around it stays black.
    expect((await greyLevels(join(ARTIFACTS, 'probe-window.png'), WINDOW_REGION)).mean).toBeGreaterThan(0.8);
    expect((await greyLevels(join(ARTIFACTS, 'probe-window.png'), '150x90+0+0')).mean).toBe(0);

    // Closing the window the way its close button does ends the program with 0.
    run.signal('SIGUSR2');
    expect((await run.exited).code).toBe(0);
  });

  // The restart runs the case with a second window: its main window reports the storage the
  // first start left, and the second one what the access list answered it.
  it('keeps local storage and IndexedDB over a restart, refuses a granted command called from a second window, and ends with 0 on SIGTERM', async () => {
    const run = launchDesktop(testbed, { profile, env: { VELMORA_TESTBED_CASE: 'second-window' } });
    const line = await run.waitForLine((l) => l.includes('"window":"second"'));
    expect(JSON.parse(line.slice('PROBE '.length))).toEqual({
      window: 'second',
      name: 'secondWindow',
      value: 'Command plugin:app|version not allowed by ACL',
    });
    await run.waitForLine((l) => l.includes('"window":"main"') && l.includes('"name":"done"'));
    expect(reports(run).get('main:storage')?.value).toEqual({ localStorage: 1, indexedDB: 1 });
    run.signal('SIGTERM');
    expect((await run.exited).code).toBe(0);
  });

  it('ends with 101 before any window when the context fails, the context line last', async () => {
    const run = launchDesktop(testbed, { profile, env: { VELMORA_TESTBED_CASE: 'context-failure' } });
    const exit = await run.exited;
    expect(exit.code).toBe(101);
    const own = exit.stderr.split('\n').filter((line) => line && !line.startsWith('dbus-daemon'));
    expect(own.slice(-2)).toEqual(["the configuration's version text does not parse", CONTEXT_LINE]);
    expect(run.lines.filter((line) => line.startsWith('PROBE'))).toEqual([]);
  });
});
