// The local archive in the program's own window while the mailbox changes under it: mail deleted
// from the top of the inbox and delivered (to the inbox and to a custom folder) during the
// backfill, with offline reading switched off. The archive says it is complete only once every
// message the service lists is in it as the service's bytes. And a program that quits right
// after a copy was made up from record and body (the raw copy refused) ends, after its next
// start, with the service's bytes in that file.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { stopDesktop } from '../harness/desktop';
import { DEMO_ACCOUNTS, e2eMailService, e2eMailServiceOrigin } from '../harness/mail-service';
import { serviceFetch, type ServiceRequestInit } from '../harness/service-fetch';
import { DEMO_MAILBOX, desktopSuite, downloadAllMailNow, signInDesktop } from './desktop-session';

const ARTIFACTS = join(process.cwd(), 'e2e/artifacts/archive');
const [DEMO] = DEMO_ACCOUNTS;
const MARKER = `velmora.backfillDone:${DEMO_MAILBOX}`;
// More than a page of the backfill, so that mail leaving the top moves mail across a page boundary.
const BULK = 130;

function filesBelow(folder: string): string[] {
  if (!existsSync(folder)) return [];
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    return statSync(path).isDirectory() ? filesBelow(path) : [path];
  });
}

function api(token: string, path: string, init: ServiceRequestInit = {}): Promise<Response> {
  return serviceFetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${DEMO_MAILBOX}${path}`, {
    ...init,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', ...(init.headers ?? {}) },
  });
}

async function data<T>(response: Response): Promise<T> {
  expect(response.ok, `${response.url}: ${response.status}`).toBe(true);
  return ((await response.json()) as { data: T }).data;
}

/** Every message id of every folder, as the service lists them now. */
async function everyListedId(token: string): Promise<string[]> {
  const { folders } = await data<{ folders: { path: string }[] }>(await api(token, '/folders'));
  const ids: string[] = [];
  for (const folder of folders) {
    const { messages } = await data<{ messages: { filename: string }[] }>(
      await api(token, `/messages?folder=${encodeURIComponent(folder.path)}&perPage=500`),
    );
    ids.push(...messages.map((message) => message.filename));
  }
  return ids;
}

const stableKey = (id: string) => id.split(':2,')[0];

async function rawBytes(token: string, id: string): Promise<Buffer> {
  return Buffer.from(await (await api(token, `/messages/${encodeURIComponent(id)}/raw`)).arrayBuffer());
}

interface ArchiveIndexFile {
  files: Record<string, string>;
  synthesized?: Record<string, string>;
}

const readIndex = (root: string) => JSON.parse(readFileSync(join(root, DEMO.email, 'velmora-index.json'), 'utf8')) as ArchiveIndexFile;

async function expectArchiveHoldsEveryListedMessage(token: string, root: string): Promise<number> {
  const ids = await everyListedId(token);
  const index = readIndex(root);
  for (const id of ids) {
    const relative = index.files[stableKey(id)];
    expect(relative, `${id} is not in the archive`).toBeDefined();
    expect(readFileSync(join(root, relative)).equals(await rawBytes(token, id)), `${id} is not the service's bytes`).toBe(true);
  }
  return ids.length;
}

describe('local archive while mail comes and goes', () => {
  const suite = desktopSuite(async (control) => {
    for (let i = 0; i < BULK; i++) {
      await control.addMessage({ mailbox: DEMO.email, subject: `Bulk ${i}`, text: `Bulk message ${i}`, date: new Date(Date.UTC(2025, 0, 1, 8, i)).toISOString() });
    }
  });

  it('archives every message the service still lists, across custom folders, before it says complete', async () => {
    const control = e2eMailService();
    const { profile, run, inspector } = await suite.launch();
    const root = join(profile.env.HOME, 'Mail Archive');
    // Offline reading off: the archive works without the offline copy.
    await signInDesktop(inspector, {
      enabled: false, mode: 'online-only', syncDays: 30, downloadAttachments: false,
      archive: { enabled: true, folderPath: root, format: 'eml', mirrorFolders: true },
    });
    const token = await inspector.evaluate<string>(`localStorage.getItem('webmail_token')`);
    await data(await api(token, '/folders', { method: 'POST', body: JSON.stringify({ name: 'Receipts' }) }));
    for (let i = 0; i < 3; i++) await control.addMessage({ mailbox: DEMO.email, folder: 'Receipts', subject: `Receipt ${i}`, text: `Receipt ${i}` });
    await downloadAllMailNow(inspector);

    // Once the backfill has archived part of the inbox's first page, mail leaves its top and arrives.
    const inboxFolder = join(root, DEMO.email, 'inbox');
    // Two cores shared with a large export in the next shard took over 90 s for these ten.
    const deadline = Date.now() + 150_000;
    while (filesBelow(inboxFolder).filter((path) => path.endsWith('.eml')).length < 10) {
      expect(Date.now(), 'the backfill did not reach ten inbox files').toBeLessThan(deadline);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const { messages: top } = await data<{ messages: { filename: string }[] }>(await api(token, '/messages?folder=INBOX&perPage=10'));
    for (const message of top) await data(await api(token, `/messages/${encodeURIComponent(message.filename)}`, { method: 'DELETE' }));
    for (let i = 0; i < 3; i++) await control.addMessage({ mailbox: DEMO.email, subject: `Late ${i}`, text: `Late ${i}` });
    for (let i = 0; i < 2; i++) await control.addMessage({ mailbox: DEMO.email, folder: 'Receipts', subject: `Late receipt ${i}`, text: `Late receipt ${i}` });

    // Until the marker is stored, the sidebar never says that everything is saved. Both are read
    // in one go: read one after the other, the run may end in between.
    const sidebarText = `document.querySelector('[data-backfill-text]')?.textContent ?? ''`;
    const sample = `[localStorage.getItem('${MARKER}'), ${sidebarText}]`;
    const claims: string[] = [];
    const until = Date.now() + 150_000;
    for (;;) {
      const [stored, text] = await inspector.evaluate<[string | null, string]>(sample);
      if (stored !== null) break;
      expect(Date.now(), 'the backfill did not finish').toBeLessThan(until);
      claims.push(text);
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    expect(claims.filter((text) => text.startsWith('All emails saved'))).toEqual([]);

    const listed = await expectArchiveHoldsEveryListedMessage(token, root);
    expect(listed).toBeGreaterThanOrEqual(BULK + 5);
    expect(filesBelow(join(root, DEMO.email, 'receipts')).filter((path) => path.endsWith('.eml'))).toHaveLength(5);
    const marker = JSON.parse((await inspector.evaluate<string>(`localStorage.getItem('${MARKER}')`)) as string) as { count: number };
    expect(marker.count).toBeGreaterThanOrEqual(listed);
    await inspector.waitFor(`(${sidebarText}).startsWith('All emails saved')`, 10_000);
    await run.screenshot(join(ARTIFACTS, 'desktop-backfill-while-mail-moves.png'));
  }, 420_000);
});

describe('local archive across a quit right after a made-up copy', () => {
  let refusedId = '';
  let refusedRaw = Buffer.alloc(0);
  const suite = desktopSuite(async (control) => {
    refusedRaw = Buffer.from('From: Ann <ann@example.com>\r\nSubject: Only a copy at first\r\nMessage-ID: <made-up-first@example.com>\r\n\r\nThe real bytes.\r\n');
    // The newest inbox message: the first the backfill handles.
    const added = await control.addMessage({ mailbox: DEMO.email, rawBase64: refusedRaw.toString('base64') });
    refusedId = String(added?.filename);
    // Only the raw copy names the message in its path (the body is asked for by query).
    await control.injectFault({ kind: 'refuse', method: 'GET', path: stableKey(refusedId), status: 503, times: 50 });
  });

  it('ends with the service\'s bytes in the file after the next start', async () => {
    const control = e2eMailService();
    const first = await suite.launch();
    const root = join(first.profile.env.HOME, 'Mail Archive');
    await signInDesktop(first.inspector, {
      enabled: true, mode: 'recent', syncDays: 30, downloadAttachments: false,
      archive: { enabled: true, folderPath: root, format: 'eml', mirrorFolders: true },
    });
    await downloadAllMailNow(first.inspector);
    const madeUp = () => filesBelow(join(root, DEMO.email)).find((path) => path.endsWith(`-${stableKey(refusedId).replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 48)}.eml`));
    const deadline = Date.now() + 90_000;
    while (!madeUp()) {
      expect(Date.now(), 'the made-up copy was not written').toBeLessThan(deadline);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const path = madeUp() as string;
    expect(readFileSync(path, 'utf8')).toContain('X-Velmora-Archive: synthesized');
    // The program quits before the index lists the copy.
    first.inspector.close();
    await stopDesktop(first.run);
    const index = existsSync(join(root, DEMO.email, 'velmora-index.json')) ? readIndex(root) : { files: {} };
    expect(index.files[stableKey(refusedId)]).toBeUndefined();

    await control.clearFaults();
    // Nobody presses anything this time: the page starts the backfill by itself a while after loading.
    const second = await suite.launch();
    await second.inspector.waitFor(`location.pathname === '/webmail'`, 60_000);
    await second.inspector.waitFor(`localStorage.getItem('${MARKER}') !== null`, 150_000);
    expect(readFileSync(path).equals(refusedRaw)).toBe(true);
    const token = await second.inspector.evaluate<string>(`localStorage.getItem('webmail_token')`);
    await expectArchiveHoldsEveryListedMessage(token, root);
  }, 300_000);
});
