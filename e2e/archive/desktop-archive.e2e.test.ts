// The packed client in the program's own window under Xvfb, signed in to the development mail
// service with the local archive on: the backfill writes every message of every folder (the
// custom ones too) into a folder below a throw-away home, byte for byte as the service hands out its raw
// copy (8-bit text and binary parts included), with the account's index listing each file under
// the part of its id that a read rename keeps.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin } from '../harness/mail-service';
import { serviceFetch } from '../harness/service-fetch';
import { DEMO_MAILBOX, desktopSuite, downloadAllMailNow, pressDownloadAll, signInDesktop } from './desktop-session';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/archive');
const [DEMO] = DEMO_ACCOUNTS;

// Text in ISO-8859-1 sent as 8-bit, and a part whose bytes are every value, lone CR and LF included.
const EIGHT_BIT = Buffer.concat([
  Buffer.from('From: Jörg <joerg@example.com>\r\nSubject: Grüße aus Köln\r\nMessage-ID: <eight-bit@example.com>\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n', 'utf8'),
  Buffer.from('Gr\xfc\xdfe aus K\xf6ln, \xa9 2026\r\n', 'latin1'),
]);
const BINARY = Buffer.concat([
  Buffer.from('From: Lab <lab@example.com>\r\nSubject: Sensor dump\r\nMessage-ID: <binary@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="b1"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n--b1\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n'),
  Buffer.from(Array.from({ length: 512 }, (_, i) => (i * 7) % 256)),
  Buffer.from('\r\n--b1--\r\n'),
]);

function filesBelow(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesBelow(path) : [path];
  });
}

async function serviceGet(token: string, path: string): Promise<Response> {
  return serviceFetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${DEMO_MAILBOX}${path}`, { headers: { Authorization: `Bearer ${token}` } });
}

/** Every message id of every folder, as the service lists them. */
async function everyFolderIds(token: string): Promise<string[]> {
  const ids: string[] = [];
  const folders = ((await (await serviceGet(token, '/folders')).json()) as { data: { folders: { path: string }[] } }).data.folders.map((folder) => encodeURIComponent(folder.path));
  for (const folder of folders) {
    const reply = (await (await serviceGet(token, `/messages?folder=${folder}&perPage=500`)).json()) as {
      data: { messages: { filename: string }[] };
    };
    ids.push(...reply.data.messages.map((message) => message.filename));
  }
  return ids;
}

/** The part of an id that stays when the read state renames the message. */
const stableKey = (id: string) => id.split(':2,')[0];

describe('local archive in the desktop window', () => {
  const suite = desktopSuite(async (control) => {
    for (const raw of [EIGHT_BIT, BINARY]) await control.addMessage({ mailbox: DEMO.email, rawBase64: raw.toString('base64') });
  });

  it('backfills the mailbox into the archive folder as the service\'s raw messages', async () => {
    const { profile, run, inspector } = await suite.launch();
    const root = join(profile.env.HOME, 'Mail Archive');
    // The archive as the offline panel leaves it: on, with a folder below the home.
    await signInDesktop(inspector, {
      enabled: true, mode: 'full', syncDays: 30, downloadAttachments: false,
      archive: { enabled: true, folderPath: root, format: 'eml', mirrorFolders: true },
    });

    // Started from the data section's button; the run stores its marker when done.
    await downloadAllMailNow(inspector);
    await inspector.waitFor(`localStorage.getItem('velmora.backfillDone:${DEMO_MAILBOX}') !== null`, 90_000);
    const marker = await inspector.evaluate<string>(`localStorage.getItem('velmora.backfillDone:${DEMO_MAILBOX}')`);
    const token = await inspector.evaluate<string>(`localStorage.getItem('webmail_token')`);
    const expectedIds = await everyFolderIds(token);
    expect(expectedIds.length).toBeGreaterThan(5);
    expect(JSON.parse(marker)).toMatchObject({ count: expectedIds.length, folderPath: root });

    const accountFolder = join(root, DEMO.email);
    const index = JSON.parse(readFileSync(join(accountFolder, 'velmora-index.json'), 'utf8')) as { files: Record<string, string>; updatedAt: string };
    expect(Object.keys(index.files).sort()).toEqual(expectedIds.map(stableKey).sort());
    for (const id of expectedIds) {
      const relative = index.files[stableKey(id)];
      expect(relative).toMatch(new RegExp(`^${DEMO.email.replace(/\./g, '\\.')}/(inbox|sent|archive|drafts|trash|spam|projects|client-work)/\\d{4}/\\d{8}T\\d{6}Z-[A-Za-z0-9._~-]{1,48}\\.eml$`));
      const raw = Buffer.from(await (await serviceGet(token, `/messages/${encodeURIComponent(id)}/raw`)).arrayBuffer());
      expect(readFileSync(join(root, relative)).equals(raw), id).toBe(true);
    }
    // The two messages that are not plain ASCII lie on disk exactly as they were delivered.
    const onDisk = filesBelow(accountFolder).filter((path) => path.endsWith('.eml')).map((path) => readFileSync(path));
    for (const sent of [EIGHT_BIT, BINARY]) expect(onDisk.some((file) => file.equals(sent))).toBe(true);

    const written = filesBelow(accountFolder);
    expect(written.filter((path) => path.endsWith('.tmp'))).toEqual([]);
    expect(written.filter((path) => path.endsWith('.eml'))).toHaveLength(expectedIds.length);
    expect(existsSync(join(profile.env.HOME, 'Velmora Mail'))).toBe(false);

    await run.screenshot(join(ARTIFACTS, 'desktop-after-backfill.png'));
  }, 360_000);
});

describe('local archive started on a page loaded again while its offline copy was being written', () => {
  const suite = desktopSuite(async () => undefined);

  // The earlier document was left in the middle of writing its offline copy. Kept frozen in the
  // back-forward cache, it held those writes open, and the new document's run waited on its first
  // body cache write for good ("Saving… 0 of 17").
  it('finishes the run the data section starts at once', async () => {
    const { profile, inspector } = await suite.launch();
    const root = join(profile.env.HOME, 'Mail Archive');
    await signInDesktop(inspector, {
      enabled: true, mode: 'full', syncDays: 30, downloadAttachments: false,
      archive: { enabled: true, folderPath: root, format: 'eml', mirrorFolders: true },
    });
    // A link into the settings loads the page again, as the offline copy is filled after sign-in.
    await inspector.evaluate(`(location.assign('/webmail?tool=settings&settingsSection=data'), true)`);
    await pressDownloadAll(inspector);
    await inspector.waitFor(`localStorage.getItem('velmora.backfillDone:${DEMO_MAILBOX}') !== null`, 90_000);
    const marker = JSON.parse(await inspector.evaluate<string>(`localStorage.getItem('velmora.backfillDone:${DEMO_MAILBOX}')`)) as { count: number };
    expect(marker.count).toBeGreaterThan(5);
    expect(filesBelow(join(root, DEMO.email)).filter((path) => path.endsWith('.eml'))).toHaveLength(marker.count);
  }, 360_000);
});
