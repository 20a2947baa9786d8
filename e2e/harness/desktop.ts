// Runs the desktop shell the way a user's session would, but headless: under
// xvfb-run and dbus-run-session, with a throw-away HOME and XDG folders, its
// standard output collected line by line, screenshots of the virtual screen
// taken with ImageMagick, and its exit code reported.
import { spawn, execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { waitingOn } from './waiting-steps';

const run = promisify(execFile);
const ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)));

/** Folder of the built shell executables (the test command's Debug build). */
export const SHELL_BUILD_DIR = process.env.VELMORA_SHELL_BUILD_DIR ?? join(ROOT, 'build/test/shell');

export function shellExecutable(
  name: 'velmora-mail' | 'velmora-mail-testbed' | 'velmora-reader-testbed' | 'velmora-fake-notifications' | 'velmora-fake-portal',
): string {
  const path = join(SHELL_BUILD_DIR, name);
  if (!existsSync(path)) {
    throw new Error(`${path} is missing: build the shell first (cmake -S . -B build/test && cmake --build build/test)`);
  }
  return path;
}

/**
 * xvfb-run's options for a free display. A parallel end-to-end run gives each of its
 * shards its own range of display numbers ($VELMORA_XVFB_FIRST_DISPLAY), so shards never
 * race for the same one.
 */
export function xvfbRunOptions(): string[] {
  const first = process.env.VELMORA_XVFB_FIRST_DISPLAY;
  return ['-a', ...(first ? ['-n', first] : [])];
}

/** A fresh HOME with its own XDG folders; the same profile can serve several runs. */
export interface DesktopProfile {
  env: Record<string, string>;
  remove(): void;
}

export function createProfile(): DesktopProfile {
  const home = mkdtempSync(join(tmpdir(), 'velmora-desktop-'));
  const env = {
    HOME: home,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CONFIG_HOME: join(home, '.config'),
  };
  for (const folder of Object.values(env)) mkdirSync(folder, { recursive: true });
  return { env, remove: () => rmSync(home, { recursive: true, force: true }) };
}

export interface DesktopExit {
  code: number | null;
  stdout: string;
  stderr: string;
}

export interface DesktopRun {
  readonly lines: string[];
  /** Resolves with the first line (seen or to come) that matches. */
  waitForLine(match: (line: string) => boolean, timeoutMs?: number): Promise<string>;
  /** Sends a signal to the shell itself (not to the Xvfb wrapper). */
  signal(name: NodeJS.Signals): void;
  /** The shell's process id. */
  pid(): number;
  /** A PNG of the whole virtual screen. */
  screenshot(file: string): Promise<void>;
  /** Runs an X client (xwininfo, xprop, ...) on the shell's display and answers its output. */
  xClient(command: string, args: string[]): Promise<string>;
  readonly exited: Promise<DesktopExit>;
}

export interface LaunchOptions {
  profile: DesktopProfile;
  env?: Record<string, string>;
  /** A program started first in the same session (a stand-in for a desktop service); its output joins the lines. */
  sessionHelper?: string;
  /** The session-bus name the helper owns once it answers; the shell starts only after that (at most 120 s). */
  sessionHelperBusName?: string;
}

export function launchDesktop(executable: string, options: LaunchOptions): DesktopRun {
  const infoFile = join(options.profile.env.HOME, `display-${Date.now()}-${Math.random().toString(36).slice(2)}.txt`);
  // The wrapper starts the session's helper and waits until it owns its bus name, notes the
  // shell's pid and display, then becomes the shell.
  const script =
    'if [ -n "$VELMORA_SESSION_HELPER" ]; then "$VELMORA_SESSION_HELPER" & fi; ' +
    'if [ -n "$VELMORA_SESSION_HELPER_NAME" ]; then gdbus wait --session --timeout 120 "$VELMORA_SESSION_HELPER_NAME" || exit 125; fi; ' +
    'printf "%s\\n%s\\n%s\\n" "$$" "$DISPLAY" "$XAUTHORITY" > "$VELMORA_DISPLAY_FILE"; exec "$@"';
  const child = spawn(
    'xvfb-run',
    [...xvfbRunOptions(), '-s', '-screen 0 1600x1000x24', 'dbus-run-session', '--', 'sh', '-c', script, 'sh', executable],
    {
      env: {
        ...process.env,
        ...options.profile.env,
        ...options.env,
        VELMORA_DISPLAY_FILE: infoFile,
        VELMORA_SESSION_HELPER: options.sessionHelper ?? '',
        VELMORA_SESSION_HELPER_NAME: options.sessionHelperBusName ?? '',
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );

  const lines: string[] = [];
  const waiters: Array<{ match: (line: string) => boolean; resolve: (line: string) => void }> = [];
  let stdout = '';
  let stderr = '';
  let pending = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk: string) => {
    stdout += chunk;
    pending += chunk;
    let newline = pending.indexOf('\n');
    while (newline >= 0) {
      const line = pending.slice(0, newline);
      pending = pending.slice(newline + 1);
      lines.push(line);
      for (const waiter of [...waiters]) {
        if (waiter.match(line)) {
          waiters.splice(waiters.indexOf(waiter), 1);
          waiter.resolve(line);
        }
      }
      newline = pending.indexOf('\n');
    }
  });
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk: string) => (stderr += chunk));

  const exited = new Promise<DesktopExit>((done) => {
    child.on('close', (code) => done({ code, stdout, stderr }));
  });

  const displayInfo = () => {
    const [pid, display, xauthority] = readFileSync(infoFile, 'utf8').split('\n');
    return { pid: Number(pid), display, xauthority };
  };

  return {
    lines,
    exited,
    // A window's start is most of what is waited for; on two busy cores it has taken over 30 s.
    waitForLine(match, timeoutMs = 90_000) {
      const seen = lines.find(match);
      if (seen !== undefined) return Promise.resolve(seen);
      const waiting = new Promise<string>((resolveLine, reject) => {
        const timer = setTimeout(() => {
          reject(new Error(`no matching line within ${timeoutMs} ms; output so far:\n${stdout}\n${stderr}`));
        }, timeoutMs);
        const waiter = {
          match,
          resolve: (line: string) => {
            clearTimeout(timer);
            resolveLine(line);
          },
        };
        waiters.push(waiter);
        void exited.then(() => {
          if (waiters.includes(waiter)) {
            clearTimeout(timer);
            reject(new Error(`the shell ended before a matching line; output:\n${stdout}\n${stderr}`));
          }
        });
      });
      return waitingOn(`a line of the shell's output matching ${match.toString().slice(0, 160)}`, waiting);
    },
    signal(name) {
      process.kill(displayInfo().pid, name);
    },
    pid: () => displayInfo().pid,
    async screenshot(file) {
      mkdirSync(dirname(file), { recursive: true });
      await this.xClient('import', ['-window', 'root', file]);
    },
    async xClient(command, args) {
      const { display, xauthority } = displayInfo();
      const { stdout: output } = await run(command, args, { env: { ...process.env, DISPLAY: display, XAUTHORITY: xauthority } });
      return output;
    },
  };
}

/** A top-level window of the display, as `xwininfo -root -children` lists it. */
export interface TopLevelWindow {
  id: string;
  name: string;
  /** WM_CLASS: the instance name and the class name. */
  instance: string;
  className: string;
}

/** The display's top-level windows that have a name, bottom of the stack first. */
export async function topLevelWindows(run: DesktopRun): Promise<TopLevelWindow[]> {
  const listing = await run.xClient('xwininfo', ['-root', '-children']);
  const windows: TopLevelWindow[] = [];
  for (const line of listing.split('\n')) {
    const match = /^\s*(0x[0-9a-f]+) "(.*)": \("([^"]*)" "([^"]*)"\)/.exec(line);
    if (match) windows.push({ id: match[1], name: match[2], instance: match[3], className: match[4] });
  }
  return windows;
}

/** Whether the window is mapped and shown ("IsViewable"), as `xwininfo -id` reports it. */
export async function windowViewable(run: DesktopRun, id: string): Promise<boolean> {
  return /Map State: IsViewable/.test(await run.xClient('xwininfo', ['-id', id]));
}

/** Asks a running shell to quit and waits until it has; one that already ended is fine. */
export async function stopDesktop(run: DesktopRun | undefined): Promise<void> {
  if (!run) return;
  try {
    run.signal('SIGTERM');
  } catch {
    // It ended on its own.
  }
  await run.exited;
}

/** Mean and spread (0..1) of the grey levels of a PNG, or of one region of it. */
export async function greyLevels(file: string, region?: string): Promise<{ mean: number; spread: number }> {
  const args = [file, ...(region ? ['-crop', region, '+repage'] : []), '-colorspace', 'Gray'];
  const { stdout } = await run('convert', [...args, '-format', '%[fx:mean] %[fx:standard_deviation]', 'info:']);
  const [mean, spread] = stdout.trim().split(' ').map(Number);
  return { mean, spread };
}

/** Width and height of a PNG. */
export async function imageSize(file: string): Promise<{ width: number; height: number }> {
  const { stdout } = await run('identify', ['-format', '%w %h', file]);
  const [width, height] = stdout.trim().split(' ').map(Number);
  return { width, height };
}

/**
 * Resident memory (bytes) of one process, 0 once it has ended: one small read, cheap enough to
 * sample often without holding up the sampling process (a walk over every process is not).
 */
export function residentBytes(pid: number): number {
  try {
    return Number(readFileSync(`/proc/${pid}/statm`, 'utf8').split(' ')[1]) * PAGE_BYTES;
  } catch {
    return 0;
  }
}
const PAGE_BYTES = 4096;

/** A process and every process below it (the engine's helpers): one pass over every process of the machine. */
function processTree(rootPid: number): Set<number> {
  const parents = new Map<number, number>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The fields after the name, which is in parentheses and may hold anything.
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
    } catch {
      // Ended meanwhile.
    }
  }
  const tree = new Set([rootPid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (!tree.has(pid) && tree.has(parent)) {
        tree.add(pid);
        grew = true;
      }
    }
  }
  return tree;
}

/** Resident memory (bytes) of the given processes, by process id and name; those that ended are left out. */
function residentBytesOf(pids: Iterable<number>): Map<string, number> {
  const sizes = new Map<string, number>();
  for (const pid of pids) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const resident = /^VmRSS:\s+(\d+) kB/m.exec(status);
      const name = /^Name:\s+(.*)$/m.exec(status)?.[1] ?? '?';
      if (resident) sizes.set(`${pid} ${name}`, Number(resident[1]) * 1024);
    } catch {
      // Ended meanwhile.
    }
  }
  return sizes;
}

/** Resident memory (bytes) of a process and of every process below it (the engine's helpers), by process id and name. */
export function residentBytesByProcess(rootPid: number): Map<string, number> {
  return residentBytesOf(processTree(rootPid));
}

/**
 * `residentBytesByProcess` for sampling several times a second: a pass over every process of
 * a busy machine takes tens of milliseconds of CPU, so the tree's members are looked up again
 * only every `rescanMs`, and each sample reads just their own sizes.
 */
export function residentTreeSampler(rootPid: number, rescanMs = 2_000): () => Map<string, number> {
  let tree = processTree(rootPid);
  let scannedAt = Date.now();
  return () => {
    if (Date.now() - scannedAt >= rescanMs) {
      tree = processTree(rootPid);
      scannedAt = Date.now();
    }
    return residentBytesOf(tree);
  };
}

