// The packed client in the program's own window under Xvfb, signed in to the development
// mail service with the local archive on: the backfill writes every message of the six
// standard folders into a folder below a throw-away home, byte for byte as the service
// hands out its raw copy, with the account's index listing each file.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createProfile, launchDesktop, shellExecutable, stopDesktop, type DesktopProfile, type DesktopRun } from '../harness/desktop';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, resetMailService } from '../harness/mail-service';
import { freePort, inspectPage, type PageInspector } from '../app/webkit-devtools';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/archive');
const [DEMO] = DEMO_ACCOUNTS;
const MAILBOX = 'mbx0001';
const STANDARD_FOLDERS = ['INBOX', 'Sent', 'Archive', 'Drafts', 'Trash', 'Junk'];

function filesBelow(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesBelow(path) : [path];
  });
}

async function serviceGet(token: string, path: string): Promise<Response> {
  return fetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${MAILBOX}${path}`, { headers: { Authorization: `Bearer ${token}` } });
}

/** Every message id of the standard folders, as the service lists them. */
async function standardFolderIds(token: string): Promise<string[]> {
  const ids: string[] = [];
  for (const folder of STANDARD_FOLDERS) {
    const reply = (await (await serviceGet(token, `/messages?folder=${folder}&perPage=500`)).json()) as {
      data: { messages: { filename: string }[] };
    };
    ids.push(...reply.data.messages.map((message) => message.filename));
  }
  return ids;
}

describe('local archive in the desktop window', () => {
  let profile: DesktopProfile;
  let run: DesktopRun | undefined;
  let inspector: PageInspector | undefined;

  beforeAll(async () => {
    // A small mailbox, so the backfill's pauses between messages stay short.
    await resetMailService({ size: 12 });
    profile = createProfile();
  });
  afterAll(async () => {
    inspector?.close();
    await stopDesktop(run);
    profile?.remove();
    // Later suites expect the seeded mailbox at its usual size.
    await resetMailService({ size: DEFAULT_SIZE });
  });

  it('backfills the mailbox into the archive folder as the service\'s raw messages', async () => {
    const root = join(profile.env.HOME, 'Mail Archive');
    const port = await freePort();
    run = launchDesktop(shellExecutable('velmora-mail'), { profile, env: { WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` } });
    inspector = await inspectPage(port);
    await inspector.waitFor(`document.querySelector('#webmail-login-email') !== null`, 30_000);

    // The archive as the offline panel leaves it: on, with a folder below the home.
    const offline = { enabled: true, mode: 'full', syncDays: 30, downloadAttachments: false, archive: { enabled: true, folderPath: root, format: 'eml', mirrorFolders: true } };
    await inspector.evaluate(`localStorage.setItem('webmail_user_settings_v2:${MAILBOX}', ${JSON.stringify(JSON.stringify({ offline }))})`);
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
    await inspector.waitFor(`location.pathname === '/webmail' && document.querySelector('.message-row[data-row-id]') !== null`, 30_000);

    // The mail page starts the backfill 12 s after loading; it stores its marker when done.
    await inspector.waitFor(`localStorage.getItem('velmora.backfillDone:${MAILBOX}') !== null`, 90_000);
    const marker = await inspector.evaluate<string>(`localStorage.getItem('velmora.backfillDone:${MAILBOX}')`);
    const token = await inspector.evaluate<string>(`localStorage.getItem('webmail_token')`);
    const expectedIds = await standardFolderIds(token);
    expect(expectedIds.length).toBeGreaterThan(5);
    expect(JSON.parse(marker)).toMatchObject({ count: expectedIds.length, folderPath: root });

    const accountFolder = join(root, DEMO.email);
    const index = JSON.parse(readFileSync(join(accountFolder, 'velmora-index.json'), 'utf8')) as { files: Record<string, string>; updatedAt: string };
    expect(Object.keys(index.files).sort()).toEqual([...expectedIds].sort());
    for (const [id, relative] of Object.entries(index.files)) {
      expect(relative).toMatch(new RegExp(`^${DEMO.email.replace(/\./g, '\\.')}/(inbox|sent|archive|drafts|trash|spam)/\\d{4}/\\d{8}T\\d{6}Z-[A-Za-z0-9._-]{1,48}\\.eml$`));
      const raw = Buffer.from(await (await serviceGet(token, `/messages/${encodeURIComponent(id)}/raw`)).arrayBuffer());
      expect(readFileSync(join(root, relative)).equals(raw), id).toBe(true);
    }
    const written = filesBelow(accountFolder);
    expect(written.filter((path) => path.endsWith('.tmp'))).toEqual([]);
    expect(written.filter((path) => path.endsWith('.eml'))).toHaveLength(expectedIds.length);
    expect(existsSync(join(profile.env.HOME, 'Velmora Mail'))).toBe(false);

    await run.screenshot(join(ARTIFACTS, 'desktop-after-backfill.png'));
  }, 180_000);
});
