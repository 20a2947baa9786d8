// New-mail notifications in the desktop shell under Xvfb: the client's own notification code
// runs in the shell's web view, the notification reaches the desktop's notification service on
// the session bus (a stand-in that records every call), and a click on it there brings the
// window back from the background, focused, with the message opened.
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  SHELL_BUILD_DIR,
  createProfile,
  launchDesktop,
  shellExecutable,
  stopDesktop,
  topLevelWindows,
  windowViewable,
  type DesktopProfile,
  type DesktopRun,
  type LaunchOptions,
} from '../harness/desktop';
import { buildFixturePage } from '../harness/fixture-page';
import { freePort, inspectPage, type PageInspector } from '../app/webkit-devtools';

const FIXTURE = fileURLToPath(new URL('./fixture', import.meta.url));
// The test bed keeps its web data, and the user's notification answer, under this name.
const DATA_FOLDER = 'com.velmora.mail.reader-testbed';

const inboxMessage = (id: string, fromName: string, subject: string, preview: string) => ({
  _id: id,
  fromName,
  fromAddress: `${fromName.split(' ')[0].toLowerCase()}@example.test`,
  subject,
  preview,
  isRead: false,
  isImportant: false,
});

const lineOf = <T>(line: string, tag: string): T => JSON.parse(line.slice(tag.length + 1)) as T;

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/notify-desktop');

// A user's hand on the display: real pointer and key events through XTEST.
async function xInput(run: DesktopRun, ...args: string[]): Promise<void> {
  const tool = join(SHELL_BUILD_DIR, 'velmora-x-input');
  if (!existsSync(tool)) throw new Error(`${tool} is missing: build the shell first`);
  await run.xClient(tool, args);
}

// The window's upper-left corner on the screen.
async function windowOrigin(run: DesktopRun, id: string): Promise<{ x: number; y: number }> {
  const info = await run.xClient('xwininfo', ['-id', id]);
  const at = (name: string) => Number(new RegExp(`Absolute upper-left ${name}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return { x: at('X'), y: at('Y') };
}

// The window ids of the display's top-level windows, named or not.
async function allTopLevels(run: DesktopRun): Promise<string[]> {
  const listing = await run.xClient('xwininfo', ['-root', '-children']);
  return [...listing.matchAll(/^\s*(0x[0-9a-f]+) /gm)].map((m) => m[1]);
}

// The fixture page, bundled once for the file's shells; removed after the last of them.
let fixturePage: Promise<string> | undefined;
const builtFixturePage = () => (fixturePage ??= buildFixturePage(FIXTURE, { minify: false }));
afterAll(async () => {
  const dir = await fixturePage?.catch(() => undefined);
  if (dir) rmSync(dir, { recursive: true, force: true });
});

// The reader test bed over the fixture page, in a profile of its own, read through the
// web view's inspector; the describe's hooks make the profile and clean everything up.
interface FixtureShell {
  profile: DesktopProfile;
  run?: DesktopRun;
  inspector?: PageInspector;
  launch(
    options?: Pick<LaunchOptions, 'sessionHelper' | 'sessionHelperBusName' | 'env'>,
  ): Promise<{ run: DesktopRun; inspector: PageInspector }>;
}

function useFixtureShell(prepare: (profile: DesktopProfile) => void = () => {}): FixtureShell {
  let pageDir: string | undefined;
  const shell = {
    launch: async (options = {}) => {
      const port = await freePort();
      const run = launchDesktop(shellExecutable('velmora-reader-testbed'), {
        profile: shell.profile,
        ...options,
        env: { ...options.env, VELMORA_TESTBED_PAGE_DIR: pageDir!, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
      });
      shell.run = run;
      const inspector = await inspectPage(port);
      shell.inspector = inspector;
      await inspector.waitFor('window.velmoraNotifications !== undefined');
      return { run, inspector };
    },
  } as FixtureShell;
  beforeAll(async () => {
    pageDir = await builtFixturePage();
    shell.profile = createProfile();
    prepare(shell.profile);
  });
  afterAll(async () => {
    shell.inspector?.close();
    await stopDesktop(shell.run);
    shell.profile?.remove();
  });
  return shell;
}

describe('new-mail notifications in the desktop shell', () => {
  // The user allowed notifications in an earlier run; the shell keeps that answer.
  const shell = useFixtureShell((profile) => {
    const data = join(profile.env.XDG_DATA_HOME, DATA_FOLDER);
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, 'notification-permission'), 'allowed\n');
  });

  it('reach the session bus service, and a click there raises the window and opens the message', async () => {
    const { run, inspector } = await shell.launch({
      sessionHelper: shellExecutable('velmora-fake-notifications'),
      sessionHelperBusName: 'org.freedesktop.Notifications',
      // A busy desktop: its service answers every call a good while late, as it does on a
      // loaded machine. The notification must still get through, however long it waits.
      env: { VELMORA_FAKE_NOTIFICATIONS_ANSWER_MS: '500' },
    });
    const service = lineOf<{ pid: number }>(await run.waitForLine((line) => line.startsWith('FAKE_NOTIFICATIONS ')), 'FAKE_NOTIFICATIONS');
    expect(await inspector.evaluate('velmoraNotifications.permission()')).toBe('granted');

    // The window carries the application identifier as its class, as the launcher entry expects.
    const window = (await topLevelWindows(run)).find((w) => w.name === 'Velmora Mail');
    expect(window).toMatchObject({ instance: 'com.velmora.mail', className: 'com.velmora.mail' });

    // The user sends the window to the background; the first pass only learns the inbox.
    run.signal('SIGUSR2');
    await inspector.waitFor(`document.visibilityState === 'hidden'`);
    expect(await windowViewable(run, window!.id)).toBe(false);
    const known = [inboxMessage('m-1', 'Grace Hopper', 'Compilers', 'On the first one')];
    const fresh = inboxMessage('m-2', 'Ada Lovelace', 'Engines', 'The analytical engine weaves algebraic patterns');
    expect(await inspector.evaluate(`velmoraNotifications.pass(${JSON.stringify(known)})`)).toBe(0);
    expect(await inspector.evaluate(`velmoraNotifications.pass(${JSON.stringify([fresh, ...known])})`)).toBe(1);

    const shown = lineOf<{ summary: string; body: string; actions: string[] }>(
      await run.waitForLine((line) => line.startsWith('NOTIFY ')),
      'NOTIFY',
    );
    // Named after the program and tied to its launcher entry, so the desktop groups and
    // labels it as Velmora Mail's.
    expect(shown).toMatchObject({
      app_name: 'Velmora Mail',
      hints: { 'desktop-entry': 'com.velmora.mail' },
      summary: 'Ada Lovelace',
      body: 'Engines\nThe analytical engine weaves algebraic patterns',
    });
    expect(shown.actions).toContain('default');

    // The user clicks it in the desktop's notification list.
    process.kill(service.pid, 'SIGUSR1');
    await inspector.waitFor('velmoraNotifications.opened().length > 0');
    expect(await inspector.evaluate('velmoraNotifications.opened()')).toEqual(['m-2']);
    await inspector.waitFor(`document.visibilityState === 'visible' && document.hasFocus()`, 10_000);
    expect(await windowViewable(run, window!.id)).toBe(true);
    // The shell starts under Xvfb and a session bus: slow on a loaded machine.
  }, 180_000);
});

describe('the notification prompt in the desktop shell', () => {
  const shell = useFixtureShell();  // nothing answered yet

  it('asks in German when the page shows German, on the user\'s click, and keeps the answer', async () => {
    const { run, inspector } = await shell.launch();
    expect(await inspector.evaluate('velmoraNotifications.permission()')).toBe('default');
    // The client sets the root's language with the user's; the shell follows it.
    await inspector.evaluate(`document.documentElement.lang = 'de'`);

    const window = (await topLevelWindows(run)).find((w) => w.name === 'Velmora Mail');
    expect(window).toBeDefined();
    const before = await allTopLevels(run);
    const origin = await windowOrigin(run, window!.id);
    const button = await inspector.evaluate<{ x: number; y: number; width: number; height: number }>(
      `(() => { const r = document.getElementById('ask').getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`,
    );
    await xInput(run, 'click', String(Math.round(origin.x + button.x + button.width / 2)), String(Math.round(origin.y + button.y + button.height / 2)));

    // The question comes up as a window of its own, over the main one.
    const shownNow = async () => {
      for (const id of await allTopLevels(run!)) if (!before.includes(id) && (await windowViewable(run!, id))) return id;
      return undefined;
    };
    await expect.poll(shownNow, { timeout: 30_000, message: 'no prompt window appeared after the click' }).toBeDefined();
    mkdirSync(ARTIFACTS, { recursive: true });
    await run.screenshot(join(ARTIFACTS, 'german-permission-prompt.png'));
    expect(await inspector.evaluate('velmoraNotifications.answers()')).toEqual([]);
    // What the user reads in it, as the shell's dialog holds it.
    await inspector.evaluate(`void ShellBridge.invoke('plugin:probe|dialog_texts').then((t) => (window.promptTexts = t))`);
    await inspector.waitFor('window.promptTexts !== undefined');
    expect(await inspector.evaluate('window.promptTexts')).toEqual([
      'Darf Velmora Mail Benachrichtigungen anzeigen?',
      'Velmora Mail sagt dir Bescheid, wenn neue Mail ankommt, während das Fenster im Hintergrund ist.',
      'Blockieren',
      'Erlauben',
    ]);

    // "Erlauben" is the default answer: Return gives it.
    await xInput(run, 'key', 'Return');
    await inspector.waitFor('velmoraNotifications.answers().length > 0');
    expect(await inspector.evaluate('velmoraNotifications.answers()')).toEqual(['granted']);
    const kept = join(shell.profile.env.HOME, '.local/state', DATA_FOLDER, 'notification-permission');
    expect(readFileSync(kept, 'utf8').trim()).toBe('allowed');
  }, 180_000);
});
