// The offline and archive panel in chromium (the web build, no desktop shell) against the
// development mail service: refreshing fills the offline copy from the inbox, clearing empties
// every store of it, the sync window is stored on the device, and the folder archive shows what a browser
// offers: the directory picker's switch where the browser has one, the note where it has none.
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { CLIENT_STATIC_DIR, buildAndServeFixturePage } from '../harness/fixture-page';
import { DEMO_ACCOUNTS, e2eMailServiceOrigin, resetMailService } from '../harness/mail-service';
import { serviceFetch } from '../harness/service-fetch';
import { DEFAULT_SIZE } from '../../tools/mail-service/src/service';
import { artifactsFolder } from '../harness/artifacts';
import { useBrowserSuite } from '../harness/browser-suite';
import type { WatchedPage } from '../harness/browser';
import { apiSignIn, signedInStorage } from '../harness/sign-in';

const ARTIFACTS = artifactsFolder('archive');
const [DEMO] = DEMO_ACCOUNTS;

async function signedInState(): Promise<Record<string, string>> {
  return signedInStorage(await apiSignIn(DEMO));
}

describe('offline and archive panel in chromium', () => {
  const fixture = useBrowserSuite({
    serve: () =>
      buildAndServeFixturePage(fileURLToPath(new URL('./fixture', import.meta.url)), { apiOrigin: e2eMailServiceOrigin(), publicDir: CLIENT_STATIC_DIR, historyRoutes: true }),
    browser: { viewport: { width: 900, height: 1100 } },
  });
  let state: Record<string, string>;
  // Every panel opened, so that the last test can check the errors of them all.
  const panels: WatchedPage[] = [];

  async function openPanel(options: { theme?: 'dark'; folderAccess?: boolean } = {}): Promise<Page> {
    const panel = await fixture.newPage();
    panels.push(panel);
    const { page } = panel;
    await page.addInitScript(
      ({ entries, folderAccess }) => {
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
        if (!folderAccess) delete (window as unknown as { showDirectoryPicker?: unknown }).showDirectoryPicker;
      },
      { entries: state, folderAccess: options.folderAccess ?? true },
    );
    await page.goto(`${fixture.origin}/${options.theme ? `?theme=${options.theme}` : ''}`);
    await page.waitForSelector('[data-section="offline"]');
    return page;
  }

  beforeAll(async () => {
    await resetMailService({ size: DEFAULT_SIZE });
    state = await signedInState();
  });

  it('refreshes the offline copy from the inbox, clears it, and stores the sync window', async () => {
    const page = await openPanel();
    const cached = page.locator('[data-value="cache-size"]');
    await expect.poll(() => cached.textContent()).toBe('0');
    // The web build starts with offline access off; switching it on fills the copy by itself.
    expect(await page.locator('[data-action="refresh-cache"]').isDisabled()).toBe(true);
    await page.click('#offline-enabled');
    await expect.poll(() => cached.textContent(), { timeout: 10_000 }).not.toBe('0');

    await page.click('[data-action="refresh-cache"]');
    await page.waitForSelector('[data-part="panel-message"][data-kind="success"]:has-text("Cache refreshed")');
    const inbox = (await (await serviceFetch(`${e2eMailServiceOrigin()}/api/mail/mailboxes/${JSON.parse(state.webmail_user).mailboxId}/folders`, {
      headers: { Authorization: `Bearer ${state.webmail_token}` },
    })).json()) as { data: { folders: { name: string; totalCount: number }[] } };
    const inboxTotal = inbox.data.folders.find((folder) => folder.name === 'INBOX')?.totalCount ?? 0;
    expect(Number((await cached.textContent())?.replace(/\D/g, ''))).toBe(Math.min(100, inboxTotal));
    await expect.poll(() => page.locator('text=Last sync:').count()).toBe(1);
    // The message goes after three seconds.
    await page.waitForSelector('[data-part="panel-message"]', { state: 'detached', timeout: 5000 });

    await page.selectOption('#offline-sync-window', 'all');
    await page.waitForSelector('[data-part="full-note"]');
    const stored = await page.evaluate(() => {
      const key = Object.keys(localStorage).find((name) => name.startsWith('webmail_user_settings_v2:')) ?? '';
      return JSON.parse(localStorage.getItem(key) ?? '{}').offline;
    });
    expect(stored).toMatchObject({ enabled: true, mode: 'full' });

    await page.screenshot({ path: `${ARTIFACTS}offline-panel-light.png`, fullPage: true });

    // What reading and syncing leave beside the lists: a body, an attachment, folders and labels.
    const database = `velmora-mail-${JSON.parse(state.webmail_user).mailboxId}`;
    await page.evaluate(async (name) => {
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const request = indexedDB.open(name);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      const tx = db.transaction(['bodies', 'attachments', 'folders', 'labels'], 'readwrite');
      tx.objectStore('bodies').put({ id: 'm1', html: '<p>Hi</p>', text: 'Hi', cachedAt: 1 });
      tx.objectStore('attachments').put({ blobId: 'b1', messageId: 'm1', data: 'x' });
      tx.objectStore('folders').put({ id: 'inbox', name: 'INBOX' });
      tx.objectStore('labels').put({ id: 'work', name: 'Work' });
      await new Promise((resolve) => (tx.oncomplete = resolve));
      db.close();
    }, database);

    await page.click('[data-action="clear-cache"]');
    await page.waitForSelector('[data-part="panel-message"]:has-text("Offline data cleared")');
    expect(await cached.textContent()).toBe('0');
    const left = await page.evaluate(async (name) => {
      const db = await new Promise<IDBDatabase>((resolve, reject) => {
        const request = indexedDB.open(name);
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      const counts: Record<string, number> = {};
      for (const store of Array.from(db.objectStoreNames)) {
        counts[store] = await new Promise<number>((resolve) => {
          const request = db.transaction(store).objectStore(store).count();
          request.onsuccess = () => resolve(request.result);
        });
      }
      db.close();
      return counts;
    }, database);
    expect(left).toEqual({ attachments: 0, bodies: 0, folders: 0, labels: 0, messages: 0, meta: 0, outbox: 0 });
    await page.close();
  });

  it('offers the folder switch where the browser has a directory picker, without the desktop buttons', async () => {
    const page = await openPanel({ theme: 'dark' });
    expect(await page.locator('#archive-enabled').count()).toBe(1);
    expect(await page.locator('[data-action="reveal-folder"], [data-action="download-all"]').count()).toBe(0);
    expect(await page.locator('#archive-folder').getAttribute('placeholder')).toBe('No folder picked');
    expect(await page.locator('[data-action="choose-folder"]').textContent()).toContain('Choose…');
    await page.screenshot({ path: `${ARTIFACTS}offline-panel-dark.png`, fullPage: true });
    await page.close();
  });

  it('shows the note instead of the archive controls in a browser without folder access', async () => {
    for (const theme of [undefined, 'dark'] as const) {
      const page = await openPanel({ theme, folderAccess: false });
      expect(await page.locator('#archive-enabled').count()).toBe(0);
      expect((await page.locator('[data-part="archive-unavailable"]').textContent())?.trim()).toBe(
        "Folder archive is available in our desktop app and in Chrome / Edge. Your current browser doesn't support saving files to a chosen folder yet.",
      );
      await page.screenshot({ path: `${ARTIFACTS}offline-panel-no-folder-access-${theme ?? 'light'}.png`, fullPage: true });
      await page.close();
    }
    expect(panels.flatMap((panel) => panel.errors)).toEqual([]);
  });
});
