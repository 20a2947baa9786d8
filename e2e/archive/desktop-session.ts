// The packed client in the program's own window, signed in to the development service as the
// demo account, with the device-local offline settings given before the first page load.
import { afterAll, beforeAll } from 'vitest';
import { freePort, inspectPage, type PageInspector } from '../app/webkit-devtools';
import { createProfile, launchDesktop, shellExecutable, stopDesktop, type DesktopProfile, type DesktopRun, type LaunchOptions } from '../harness/desktop';
import { DEMO_ACCOUNTS, e2eMailService, resetMailService, type MailServiceControl } from '../harness/mail-service';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';

const [DEMO] = DEMO_ACCOUNTS;
export const DEMO_MAILBOX = 'mbx0001';

export async function signInDesktop(inspector: PageInspector, offline?: Record<string, unknown>): Promise<void> {
  // The form comes with the shell's first page: over 30 s on busy cores.
  await inspector.waitFor(`document.querySelector('#webmail-login-email') !== null`, 120_000);
  if (offline) await inspector.evaluate(`localStorage.setItem('webmail_user_settings_v2:${DEMO_MAILBOX}', ${JSON.stringify(JSON.stringify({ offline }))})`);
  // This device has been through the first-run wizard already.
  await inspector.evaluate(`localStorage.setItem('velmora.desktopSetupDone.v1', '1')`);
  await inspector.evaluate(`(() => {
    const type = (selector, value) => {
      const input = document.querySelector(selector);
      input.value = value;
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    type('#webmail-login-email', ${JSON.stringify(DEMO.email)});
    type('#webmail-login-password', ${JSON.stringify(DEMO.password)});
    return true;
  })()`);
  await inspector.waitFor(`[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Sign In' && !b.disabled)`);
  await inspector.evaluate(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sign In').click()`);
  await inspector.waitFor(`location.pathname === '/webmail' && document.querySelector('.message-row[data-row-id]') !== null`, 60_000);
}

/**
 * Starts the archive's backfill at once, as the user can: Settings › Data, "Download all mail now".
 * The page's own start comes only a while after it has loaded; a run started here takes its place.
 */
export async function downloadAllMailNow(inspector: PageInspector): Promise<void> {
  // Through the sidebar and the section list, as the user goes: the page stays the one that has loaded.
  await inspector.evaluate(`(document.querySelector('[data-tool="settings"]').click(), true)`);
  await inspector.waitFor(`document.querySelector('[data-section="data"]') !== null`, 60_000);
  await inspector.evaluate(`(document.querySelector('[data-section="data"]').click(), true)`);
  await pressDownloadAll(inspector);
}

/** Presses "Download all mail now" in the data section on screen, once it can be pressed. */
export async function pressDownloadAll(inspector: PageInspector): Promise<void> {
  const button = `document.querySelector('[data-action="download-all"]')`;
  await inspector.waitFor(`${button}?.disabled === false`, 60_000);
  await inspector.evaluate(`(${button}.click(), true)`);
  // The button says how far the run has got, and is disabled while it runs.
  await inspector.waitFor(`${button}?.disabled === true || localStorage.getItem('velmora.backfillDone:${DEMO_MAILBOX}') !== null`, 60_000);
}

export interface DesktopSession {
  profile: DesktopProfile;
  run: DesktopRun;
  inspector: PageInspector;
}

/**
 * A suite's desktop window over a small seeded mailbox: `prepare` adds mail and readies the
 * throw-away home before the window starts; `launch` starts it with the page's inspector.
 */
export function desktopSuite(prepare: (control: MailServiceControl, profile: DesktopProfile) => Promise<void>) {
  let profile: DesktopProfile | undefined;
  let session: DesktopSession | undefined;
  beforeAll(async () => {
    // A small mailbox, so the backfill's pauses between messages stay short.
    await resetMailService({ size: 12 });
    profile = createProfile();
    await prepare(e2eMailService(), profile);
  }, 120_000);
  afterAll(async () => {
    session?.inspector.close();
    await stopDesktop(session?.run);
    profile?.remove();
    // Later suites expect the seeded mailbox at its usual size.
    await resetMailService({ size: DEFAULT_SIZE });
  });
  return {
    profile: () => profile as DesktopProfile,
    /** `extra` adds to the shell's environment and may start a session helper before it. */
    async launch(extra: Omit<LaunchOptions, 'profile'> = {}): Promise<DesktopSession> {
      const port = await freePort();
      const run = launchDesktop(shellExecutable('velmora-mail'), {
        ...extra,
        profile: profile as DesktopProfile,
        env: { ...extra.env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
      });
      // The inspector comes with the page, after the shell's start: over a minute on busy cores.
      session = { profile: profile as DesktopProfile, run, inspector: await inspectPage(port, 180_000) };
      return session;
    },
  };
}
