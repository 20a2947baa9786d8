// The offline store and mail sync in a real engine: a folder loaded from the development mail
// service shows the same rows from the offline copy after a reload with the service stopped,
// and an opened message still shows its body and attachments.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { DEMO_ACCOUNTS } from '../harness/mail-service';
import type { OfflineFixture, Row } from './fixture/main';
import { serveOfflineFixture } from './fixture-server';
import { useOwnServicePage } from '../harness/own-service-page';
import { artifactsFolder } from '../harness/artifacts';
import { apiSignIn, storeSignedIn } from '../harness/sign-in';

const SHOTS = artifactsFolder('offline');
const PER_PAGE = 25;

type Loaded = { fromCache: Row[]; fromService: Row[] | null };

let page: Page;
let mailboxId: string;

// A service of the suite's own, which it stops to go offline.
const site = useOwnServicePage(serveOfflineFixture, { viewport: { width: 900, height: 900 } });

function loadInbox(): Promise<Loaded> {
  return page.evaluate(
    ([id, perPage]) => (window as unknown as { offlineFixture: OfflineFixture }).offlineFixture.loadInbox(id, perPage),
    [mailboxId, PER_PAGE] as const,
  );
}

function openMessage(id: string) {
  return page.evaluate(
    ([mailbox, message]) => (window as unknown as { offlineFixture: OfflineFixture }).offlineFixture.openMessage(mailbox, message),
    [mailboxId, id] as const,
  );
}

beforeAll(async () => {
  const session = await apiSignIn(DEMO_ACCOUNTS[0], site.service.origin);
  mailboxId = session.mailboxId;
  ({ page } = await site.newPage());
  await page.goto(`${site.origin}/`);
  await storeSignedIn(page, session);
});

describe('offline copy in chromium', () => {
  let online: Loaded;
  let opened: { id: string; attachments: string[]; text: string };

  it('loads the inbox from the service into the offline copy', async () => {
    online = await loadInbox();
    expect(online.fromCache).toEqual([]);
    expect(online.fromService).toHaveLength(PER_PAGE);
    const stats = await page.evaluate((id) => (window as unknown as { offlineFixture: OfflineFixture }).offlineFixture.stats(id), mailboxId);
    expect(stats.messageCount).toBe(PER_PAGE);
    await page.screenshot({ path: join(SHOTS, 'inbox-online.png') });
  });

  it('caches an opened message with its attachment list', async () => {
    const withFiles = online.fromService!.find((row) => row.hasAttachments) ?? online.fromService![0]!;
    const result = await openMessage(withFiles.id);
    expect(result.fromService).not.toBeNull();
    opened = {
      id: withFiles.id,
      text: result.fromService!.text,
      attachments: result.fromService!.attachments.map((a) => a.filename),
    };
    expect(opened.text || result.fromService!.html).not.toBe('');
    expect(opened.attachments.length).toBeGreaterThan(0);
  });

  it('shows the same rows from the offline copy after a reload with the service stopped', async () => {
    await site.stopService();
    await page.reload();
    const offline = await loadInbox();
    expect(offline.fromService).toBeNull();
    const newestFirst = [...online.fromService!].sort((a, b) => Date.parse(b.receivedAt) - Date.parse(a.receivedAt));
    expect(offline.fromCache).toEqual(newestFirst);
    expect(await page.locator('#rows li').count()).toBe(PER_PAGE);
    expect(await page.locator('#source').textContent()).toContain('from the offline copy');
    await page.screenshot({ path: join(SHOTS, 'inbox-offline.png') });
  });

  it('opens the cached message offline with the attachments the cache knows', async () => {
    const result = await openMessage(opened.id);
    expect(result.fromService).toBeNull();
    expect(result.fromCache?.text).toBe(opened.text);
    expect(result.fromCache?.attachments.map((a) => a.filename)).toEqual(opened.attachments);
    await page.screenshot({ path: join(SHOTS, 'message-offline.png') });
  });
});
