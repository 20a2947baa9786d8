// The fs, path, opener, dialog and process families under Xvfb, called over
// the bridge by a probe page (e2e/desktop-families/fixture) in a throw-away
// home folder: the archive's sequence of file calls, refused paths, the
// message box, a restart, and what a page made going with it on reload.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  SHELL_BUILD_DIR,
  createProfile,
  greyLevels,
  launchDesktop,
  stopDesktop,
  xvfbRunOptions,
  type DesktopProfile,
  type DesktopRun,
} from '../harness/desktop';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/desktop-families');

function testbed(): string {
  const path = join(SHELL_BUILD_DIR, 'velmora-families-testbed');
  if (!existsSync(path)) throw new Error(`${path} is missing: build the shell first`);
  return path;
}

interface Outcome {
  ok: boolean;
  value?: unknown;
  error?: string;
}

const tagged = (lines: string[], tag: string) =>
  lines.filter((line) => line.startsWith(`${tag} `)).map((line) => JSON.parse(line.slice(tag.length + 1)) as never);

function probes(lines: string[]): Map<string, unknown> {
  return new Map(tagged(lines, 'PROBE').map((p: { name: string; value: unknown }) => [p.name, p.value]));
}

// The bytes the page writes: UTF-8 text with umlauts and a symbol, then 0..255.
function expectedPayload(): Buffer {
  const text = Buffer.from('Subject: Grüße aus Köln ✉\r\n\r\n', 'utf8');
  return Buffer.concat([text, Buffer.from(Array.from({ length: 256 }, (_, i) => i))]);
}

/** The line the probe page reports once the named case has ended. */
const caseDone = (name: string) => (line: string) => line.startsWith('PROBE ') && line.includes('"name":"done"') && line.includes(`"value":${JSON.stringify(name)}`);

// The folder dialog, the reload and the archive's calls run one after another in one start
// of the shell (the archive last: it leaves its message box open for the picture); each test
// checks its own case's reports.
// On a busy machine (load 80) the start and the three cases took a minute and a half.
describe('desktop families, one start for the file calls', { timeout: 240_000 }, () => {
  let profile: DesktopProfile;
  let run: DesktopRun;
  // Outside every folder of the fs scope (the home folder is elsewhere).
  let picked: string;

  beforeAll(() => {
    profile = createProfile();
    writeFileSync(join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Dokumente"\n');
    picked = mkdtempSync('/var/tmp/velmora-pick-');
    run = launchDesktop(testbed(), {
      profile,
      env: { VELMORA_FAMILIES_CASE: 'pick,reload,archive', VELMORA_FAMILIES_PICK: picked },
    });
  });
  afterAll(async () => {
    await stopDesktop(run);
    profile?.remove();
    if (picked) rmSync(picked, { recursive: true, force: true });
  });

  it('round-trips the archive calls byte for byte and leaves nothing behind for refused paths', async () => {
    const home = profile.env.HOME;
    await run.waitForLine(caseDone('archive'), 200_000);
    const seen = probes(run.lines);
    const ok = (name: string) => expect(seen.get(name), name).toMatchObject({ ok: true });

    expect(seen.get('home')).toBe(home);
    expect(seen.get('documents')).toEqual({ ok: true, value: join(home, 'Dokumente') });
    for (const name of ['mkdir', 'write', 'rename', 'copy', 'index', 'removeCopy']) ok(name);
    expect(seen.get('existsTemporary')).toEqual({ ok: true, value: true });
    expect(seen.get('existsCopy')).toEqual({ ok: true, value: false });
    expect(seen.get('readDir')).toEqual({
      ok: true,
      value: [{ name: '20240229T233000Z-a_b.eml', isDirectory: false, isFile: true, isSymlink: false }],
    });

    const read = seen.get('readFile') as { ok: boolean; type: string; bytes: number[] };
    expect(read).toMatchObject({ ok: true, type: '[object Uint8Array]' });
    expect(Buffer.from(read.bytes).equals(expectedPayload())).toBe(true);
    expect(seen.get('bytesAddress')).toEqual({ unknownTicket: 404, uploadWithoutKey: 404 });
    expect(seen.get('ordered')).toEqual({ write: { ok: true, value: null }, rename: { ok: true, value: null } });
    expect(readFileSync(join(home, 'Velmora Mail/ordered.eml')).equals(expectedPayload())).toBe(true);

    const folder = join(home, 'Velmora Mail/a_b.example/inbox/2024');
    expect(readFileSync(join(folder, '20240229T233000Z-a_b.eml')).equals(expectedPayload())).toBe(true);
    expect(existsSync(join(folder, '20240229T233000Z-a_b.eml.tmp'))).toBe(false);
    const index = readFileSync(join(home, 'Velmora Mail/a_b.example/velmora-index.json'), 'utf8');
    expect((seen.get('readIndex') as Outcome).value).toBe(index);

    expect(seen.get('refusedOutside')).toEqual({ ok: false, error: 'forbidden path: /var/tmp/velmora-refused.eml' });
    expect(seen.get('refusedTraversal')).toEqual({
      ok: false,
      error:
        'invalid args `path` for command `write_text_file`: cannot traverse directory, rewrite the path without the use of `../`',
    });
    expect(seen.get('refusedMkdir')).toEqual({ ok: false, error: 'forbidden path: /var/tmp/velmora-refused-dir' });
    expect((seen.get('refusedOpenPath') as Outcome).error).toMatch(/^Not allowed to open path \//);
    expect(seen.get('refusedUrl')).toEqual({ ok: false, error: 'Not allowed to open url file:///etc/passwd' });
    for (const path of ['/var/tmp/velmora-refused.eml', '/var/tmp/velmora-refused-dir', join(dirname(home), 'velmora-escaped.eml')]) {
      expect(existsSync(path), path).toBe(false);
    }

    // The message box the page opened last, over the main window.
    const shot = join(ARTIFACTS, 'message-box.png');
    let spread = 0;
    // Each try takes a screenshot, slow on a busy machine: tries are bounded by time.
    const deadline = Date.now() + 30_000;
    while (spread <= 0.05 && Date.now() < deadline) {
      await run.screenshot(shot);
      spread = (await greyLevels(shot, '500x200+550+400')).spread;
      if (spread <= 0.05) await new Promise((done) => setTimeout(done, 250));
    }
    expect(spread).toBeGreaterThan(0.05);
  });

  it('opens a folder picked in the folder dialog, with everything below it, for this run', async () => {
    await run.waitForLine(caseDone('pick'), 200_000);
    const seen = probes(run.lines);
    expect(seen.get('beforePick')).toEqual({ ok: false, error: `forbidden path: ${picked}` });
    expect(seen.get('picked')).toEqual({ ok: true, value: picked });
    expect(seen.get('mkdirInPicked')).toEqual({ ok: true, value: null });
    expect(seen.get('writeInPicked')).toEqual({ ok: true, value: null });
    expect(readFileSync(join(picked, 'a_b.example/inbox/2024/m.eml')).equals(expectedPayload())).toBe(true);
    expect(seen.get('besidePicked')).toEqual({ ok: false, error: `forbidden path: ${picked}-sibling/m.eml` });
    expect(existsSync(`${picked}-sibling`)).toBe(false);
  });

  it('frees what a page made when the page reloads', async () => {
    await run.waitForLine(caseDone('reload'), 200_000);
    const seen = probes(run.lines);
    const made = seen.get('made') as { rid: number; size: Outcome };
    expect(made.size).toEqual({ ok: true, value: { width: 1, height: 1 } });
    expect(seen.get('afterReload')).toEqual({ ok: false, error: `resource id ${made.rid} not found` });
  });
});

describe('desktop families', () => {
  let profile: DesktopProfile;
  beforeEach(() => {
    profile = createProfile();
  });
  afterEach(() => profile.remove());

  // The page shows German: the file chooser follows it, GTK's stock words from GTK's own
  // translations.
  it('speaks German in the file chooser when the page does', async () => {
    const run = launchDesktop(testbed(), { profile, env: { VELMORA_FAMILIES_CASE: 'german' } });
    try {
      await run.waitForLine(caseDone('german'), 150_000);
      const texts = probes(run.lines).get('texts') as string[];
      expect(texts).toEqual(expect.arrayContaining(['_Abbrechen', 'Ö_ffnen', 'Zuletzt verwendet']));
      expect(texts).not.toContain('_Cancel');
      await run.screenshot(join(ARTIFACTS, 'german-chooser.png'));
    } finally {
      run.signal('SIGTERM');
      await run.exited;
    }
  }, 180_000);

  it('restarts into a new process with the same arguments', async () => {
    mkdirSync(ARTIFACTS, { recursive: true });
    // A process group of its own, so that a run past its time is ended with everything it started.
    const child = spawn('xvfb-run', [...xvfbRunOptions(), 'dbus-run-session', '--', testbed(), '--flag', 'two words'], {
      env: { ...process.env, ...profile.env, VELMORA_FAMILIES_CASE: 'restart' },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    let stdout = '';
    let stderr = '';
    child.stdout.setEncoding('utf8').on('data', (chunk: string) => (stdout += chunk));
    child.stderr.setEncoding('utf8').on('data', (chunk: string) => (stderr += chunk));
    const timer = setTimeout(() => process.kill(-child.pid!, 'SIGKILL'), 150_000);
    // The new instance writes to the same output, so the pipe closes only
    // after it has started (and, finding the marker, ended at once).
    const exited = new Promise<number | null>((done) => child.on('exit', done));
    const closed = new Promise<void>((done) => child.stdout.on('close', done));
    const [code] = await Promise.all([exited, closed]);
    clearTimeout(timer);

    const lines = stdout.split('\n');
    const starts = tagged(lines, 'START') as Array<{ pid: number; args: string[] }>;
    expect(code, stderr).toBe(0);
    expect(probes(lines).get('marker')).toEqual({ ok: true, value: null });
    expect(starts, stdout).toHaveLength(2);
    expect(starts[1].args).toEqual(['--flag', 'two words']);
    expect(starts[1].args).toEqual(starts[0].args);
    expect(starts[1].pid).not.toBe(starts[0].pid);
    expect(stderr).toContain('[process] restarting ');
    // A start and a restart on a busy machine.
  }, 180_000);
});
