import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ArchiveSettings } from '@/data/mailbox-settings';
import type { StoredBody } from '@/data/offline';
import { BACKFILL_CATCH_UP_MS, BACKFILL_MARKER_PREFIX, createArchiveBackfill, type BackfillDeps } from './backfill';
import { createDesktopArchive } from './desktop-archive';
import { createMemoryFs } from './test-fixture';

const MAILBOX = 'mbx1';
const ROOT = '/home/u/Mail';
const MARKER = BACKFILL_MARKER_PREFIX + MAILBOX;

type ApiRecord = Record<string, unknown>;

function records(slug: string, count: number): ApiRecord[] {
  return Array.from({ length: count }, (_, i) => ({
    filename: `${slug}-${i}`,
    date: new Date(Date.UTC(2025, 0, 1, 0, i)).toISOString(),
    subject: `${slug} ${i}`,
    from: 'a@example.test',
  }));
}

interface World {
  folders: Record<string, ApiRecord[]>;
  counts?: Record<string, number>;
  settings?: ArchiveSettings;
  desktop?: boolean;
  /** "<folder>:<page>" to how many times it fails before it answers (Infinity: always). */
  pageFailures?: Record<string, number>;
  /** Message id to how many raw fetches fail before one answers (Infinity: always). */
  rawFailures?: Record<string, number>;
  refused?: string[];
  foldersDown?: boolean;
}

function setup(world: World) {
  const fs = createMemoryFs({ refused: world.refused });
  const current = { settings: world.settings ?? { enabled: true, folderPath: ROOT } };
  const archive = createDesktopArchive({ fs, accountAddress: 'me@example.test', settings: () => current.settings });
  const storage = new Map<string, string>();
  const bodies = new Map<string, StoredBody>();
  const putMessages = vi.fn(async () => {});
  const pages: string[] = [];
  const rawFetches: string[] = [];
  const bodyFetches: string[] = [];
  const sleeps: number[] = [];
  const retries: { ms: number; work: () => void; cancelled: boolean }[] = [];
  const failuresLeft = { pages: { ...world.pageFailures }, raw: { ...world.rawFailures } };
  let onMessage: (id: string) => void = () => {};
  let onPage: (folder: string, page: number) => void = () => {};
  const deps: BackfillDeps = {
    isDesktop: () => world.desktop ?? true,
    accountAddress: (id) => (id === MAILBOX ? 'me@example.test' : undefined),
    archive: () => archive,
    archiveSettings: () => current.settings,
    getFolders: async () => {
      if (world.foldersDown) throw new Error('503 Service Unavailable');
      return {
        folders: world.counts
          ? Object.entries(world.counts).map(([path, totalCount]) => ({ path, totalCount }))
          : Object.entries(world.folders).map(([path, list]) => ({ path, totalCount: list.length })),
      };
    },
    getMessages: async (_mailbox, { folder, page, perPage }) => {
      pages.push(`${folder}:${page}`);
      const key = `${folder}:${page}`;
      if ((failuresLeft.pages[key] ?? 0) > 0) {
        failuresLeft.pages[key] -= 1;
        throw new Error('429 Too Many Requests');
      }
      const list = world.folders[folder] ?? [];
      const reply = { messages: list.slice((page - 1) * perPage, page * perPage), pagination: { total: list.length } };
      onPage(folder, page);
      return reply;
    },
    getBody: async (_mailbox, id) => {
      bodyFetches.push(id);
      return { message: { html: '', text: `body of ${id}` } };
    },
    getRawMessage: async (_mailbox, id) => {
      rawFetches.push(id);
      onMessage(id);
      // The transfer layer answers nothing for a raw copy it could not fetch.
      if ((failuresLeft.raw[id] ?? 0) > 0) {
        failuresLeft.raw[id] -= 1;
        return undefined;
      }
      return new TextEncoder().encode(`Subject: ${id}\r\n\r\nraw ${id}`);
    },
    offlineStore: () => ({
      available: true,
      putMessages,
      getBody: async (id: string) => bodies.get(id),
      putBody: async (id: string, body: Pick<StoredBody, 'html' | 'text'>) => void bodies.set(id, { id, ...body, cachedAt: 0 }),
    }),
    readMarker: (key) => (storage.has(key) ? JSON.parse(storage.get(key) as string) : null),
    writeMarker: (key, value) => void storage.set(key, value),
    removeMarker: (key) => void storage.delete(key),
    sleep: async (ms) => void sleeps.push(ms),
    schedule: (work, ms) => {
      const entry = { ms, work, cancelled: false };
      retries.push(entry);
      return () => (entry.cancelled = true);
    },
    now: () => 1_770_000_000_000,
  };
  const backfill = createArchiveBackfill(deps);
  const eml = (slug: string, i: number) =>
    fs.files.get(`${ROOT}/me@example.test/${slug}/2025/20250101T00${String(i).padStart(2, '0')}00Z-${slug}-${i}.eml`);
  return {
    fs, archive, backfill, storage, bodies, putMessages, pages, rawFetches, bodyFetches, sleeps, retries, current, eml, failuresLeft,
    onEachMessage: (hook: (id: string) => void) => (onMessage = hook),
    /** Runs after a page was answered: the service's mail may change between two pages. */
    onEachPage: (hook: (folder: string, page: number) => void) => (onPage = hook),
  };
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('backfill paging', () => {
  it.each([
    // A pass that archived something is followed by one that checks nothing moved meanwhile.
    { inbox: 0, pages: ['inbox:1'] },
    { inbox: 40, pages: ['inbox:1', 'inbox:1'] },
    { inbox: 100, pages: ['inbox:1', 'inbox:2', 'inbox:1', 'inbox:2'] },
    { inbox: 250, pages: ['inbox:1', 'inbox:2', 'inbox:3', 'inbox:1', 'inbox:2', 'inbox:3'] },
  ])('$inbox inbox messages are asked for in the pages $pages', async ({ inbox, pages: expected }) => {
    const world = setup({ folders: { inbox: records('inbox', inbox) } });
    await world.backfill.start(MAILBOX);
    expect(world.pages.filter((page) => page.startsWith('inbox'))).toEqual(expected);
    expect(world.backfill.state).toMatchObject({ running: false, done: inbox, total: inbox, folder: '', completedOnce: true });
    expect(world.sleeps).toEqual(Array(inbox).fill(150));
  });

  it('walks the six folders in order, archives the raw copies and stores the marker', async () => {
    const world = setup({
      folders: { inbox: records('inbox', 3), sent: records('sent', 2), spam: records('spam', 1) },
      counts: { INBOX: 3, Sent: 5, Junk: 1 },
    });
    const totals: number[] = [];
    world.onEachMessage(() => totals.push(world.backfill.state.total));
    await world.backfill.start(MAILBOX);

    expect(world.pages).toEqual(['inbox:1', 'inbox:1', 'sent:1', 'sent:1', 'archive:1', 'drafts:1', 'trash:1', 'spam:1', 'spam:1']);
    expect(new TextDecoder().decode(world.eml('sent', 1))).toBe('Subject: sent-1\r\n\r\nraw sent-1');
    expect(world.eml('spam', 0)).toBeDefined();
    // The folder list said 5 for Sent, of which only 2 came: the total counts the larger.
    expect(totals[0]).toBe(9);
    expect(world.backfill.state).toMatchObject({ done: 6, total: 9, completedOnce: true });
    expect(JSON.parse(world.storage.get(MARKER) as string)).toEqual({ count: 6, folderPath: ROOT, at: 1_770_000_000_000 });
    expect(world.putMessages).toHaveBeenCalledTimes(6);
    expect(world.bodies.get('inbox-0')).toMatchObject({ text: 'body of inbox-0' });
  });

});

describe('mail that comes and goes while the backfill runs', () => {
  const archivedIds = async (world: ReturnType<typeof setup>) => [...(await world.archive.getArchivedIds())].sort();
  const ids = (list: ApiRecord[]) => list.map((record) => record.filename as string).sort();

  it.each([
    {
      name: '10 messages deleted from the top while page 1 is read',
      change: (inbox: ApiRecord[]) => inbox.splice(0, 10),
    },
    {
      name: '5 messages delivered to the top while page 3 is read',
      change: (inbox: ApiRecord[], page: number) => page === 3 && inbox.unshift(...records('new', 5)),
    },
  ])('$name: every message the service still lists is archived before the marker', async ({ change }) => {
    const inbox = records('inbox', 664);
    const world = setup({ folders: { inbox } });
    let changed = false;
    world.onEachPage((folder, page) => {
      if (folder !== 'inbox' || changed) return;
      changed = Boolean(change(inbox, page));
    });
    await world.backfill.start(MAILBOX);
    expect(changed).toBe(true);
    const archived = await archivedIds(world);
    for (const id of ids(inbox)) expect(archived).toContain(id);
    const marker = JSON.parse(world.storage.get(MARKER) as string);
    expect(marker.count).toBeGreaterThanOrEqual(inbox.length);
  });

  it('walks custom folders by their own names and files them under their slugs', async () => {
    const world = setup({ folders: { inbox: records('inbox', 1), 'My Projects': records('proj', 2) } });
    await world.backfill.start(MAILBOX);
    expect(world.pages).toContain('My Projects:1');
    expect(world.fs.files.has(`${ROOT}/me@example.test/my-projects/2025/20250101T000100Z-proj-1.eml`)).toBe(true);
    expect(world.backfill.state).toMatchObject({ done: 3, completedOnce: true });
  });

  it('without the folder list it walks the standard folders but stores no marker', async () => {
    const world = setup({ folders: { inbox: records('inbox', 2) }, foldersDown: true });
    await world.backfill.start(MAILBOX);
    expect(world.rawFetches).toEqual(['inbox-0', 'inbox-1']);
    expect(world.storage.has(MARKER)).toBe(false);
    expect(world.backfill.state.completedOnce).toBe(false);
    expect(world.retries.map((retry) => retry.ms)).toEqual([60_000]);
  });

  it('a folder that keeps changing under every pass is not called complete', async () => {
    const inbox = records('inbox', 3);
    const world = setup({ folders: { inbox } });
    let delivered = 0;
    world.onEachPage((folder) => {
      if (folder === 'inbox') inbox.unshift(...records(`late${delivered++}`, 1));
    });
    await world.backfill.start(MAILBOX);
    expect(world.storage.has(MARKER)).toBe(false);
    expect(world.backfill.state).toMatchObject({ completedOnce: false, unreadFolders: ['inbox'] });
  });

  it('after a complete run a catch-up archives mail that arrived in any folder, and one that leaves mail behind takes the marker away', async () => {
    const folders = { inbox: records('inbox', 2), Receipts: records('rcpt', 1) };
    const world = setup({ folders });
    await world.backfill.start(MAILBOX);
    expect(world.storage.has(MARKER)).toBe(true);
    const catchUp = world.retries.at(-1);
    expect(catchUp?.ms).toBe(BACKFILL_CATCH_UP_MS);

    folders.Receipts.unshift(...records('later', 1));
    catchUp?.work();
    await vi.waitFor(() => expect(world.backfill.state.running).toBe(false));
    await vi.waitFor(() => expect(world.rawFetches).toContain('later-0'));
    expect(JSON.parse(world.storage.get(MARKER) as string)).toMatchObject({ count: 4 });

    folders.inbox.unshift(...records('broken', 1));
    world.failuresLeft.raw['broken-0'] = Infinity;
    await world.backfill.start(MAILBOX);
    expect(world.storage.has(MARKER)).toBe(false);
    expect(world.backfill.state).toMatchObject({ completedOnce: false, missing: 1 });
  });

  it('a new-mail check reads the inbox only up to the first page with nothing new, and leaves the panel\'s state alone', async () => {
    const inbox = records('inbox', 250);
    const world = setup({ folders: { inbox, Other: records('other', 1) } });
    await world.backfill.start(MAILBOX);
    world.pages.length = 0;
    world.rawFetches.length = 0;
    inbox.unshift(...records('fresh', 3));
    const before = { ...world.backfill.state };

    await world.backfill.start(MAILBOX, 'new-mail');
    expect(world.pages).toEqual(['inbox:1', 'inbox:2']);
    expect(world.rawFetches).toEqual(['fresh-0', 'fresh-1', 'fresh-2']);
    expect(world.backfill.state).toEqual(before);
  });

  it('"Download all" while a new-mail check runs walks everything once the check has ended', async () => {
    const world = setup({ folders: { inbox: records('inbox', 1), Other: records('other', 1) } });
    const check = world.backfill.start(MAILBOX, 'new-mail');
    const full = world.backfill.start(MAILBOX);
    await check;
    await full;
    await vi.waitFor(() => expect(world.rawFetches).toContain('other-0'));
    await vi.waitFor(() => expect(world.storage.has(MARKER)).toBe(true));
  });
});

describe('the done marker only after a complete pass', () => {
  const FOLDERS = () => ({ inbox: records('inbox', 150), sent: records('sent', 2) });
  const ALL_PAGES_DOWN = Object.fromEntries(
    ['inbox', 'sent', 'archive', 'drafts', 'trash', 'spam'].map((slug) => [`${slug}:1`, Infinity]),
  );

  it.each([
    {
      name: 'starting offline',
      world: { pageFailures: ALL_PAGES_DOWN },
      unread: ['inbox', 'sent', 'archive', 'drafts', 'trash', 'spam'],
      missing: 0,
    },
    { name: 'a page that keeps failing', world: { pageFailures: { 'inbox:2': Infinity } }, unread: ['inbox'], missing: 0 },
    { name: 'a raw copy that cannot be fetched', world: { rawFailures: { 'sent-1': Infinity } }, unread: [], missing: 1 },
    { name: 'a refused archive folder', world: { refused: ['/home/u'] }, unread: ['inbox', 'sent', 'archive', 'drafts', 'trash', 'spam'], missing: 1 },
  ])('$name: no marker, what is missing is shown, and a later run is due', async ({ world: faults, unread, missing }) => {
    const world = setup({ folders: FOLDERS(), ...faults });
    await world.backfill.start(MAILBOX);
    expect(world.storage.has(MARKER)).toBe(false);
    expect(world.backfill.state).toMatchObject({ running: false, completedOnce: false, missing, unreadFolders: unread });
    expect(world.retries.map((retry) => retry.ms)).toEqual([60_000]);
    expect(world.backfill.state.retryAt).toBe(1_770_000_060_000);
  });

  it('a refused archive folder ends the run at its first failure', async () => {
    const world = setup({ folders: FOLDERS(), refused: ['/home/u'] });
    await world.backfill.start(MAILBOX);
    expect(world.rawFetches).toEqual(['inbox-0']);
    expect(world.archive.lastError.value).toMatch(/^saveMessage: forbidden path: /);
  });

  it.each([
    { name: 'a 429 on a page', faults: { pageFailures: { 'inbox:2': 2 } } },
    { name: 'a raw fetch failing, then succeeding', faults: { rawFailures: { 'inbox-7': 2 } } },
  ])('$name is tried again within the run, which completes', async ({ faults }) => {
    const world = setup({ folders: FOLDERS(), ...faults });
    await world.backfill.start(MAILBOX);
    expect(world.sleeps.filter((ms) => ms !== 150)).toEqual([1_000, 4_000]);
    expect(JSON.parse(world.storage.get(MARKER) as string)).toMatchObject({ count: 152 });
    expect(new TextDecoder().decode(world.eml('inbox', 7))).toBe('Subject: inbox-7\r\n\r\nraw inbox-7');
    // Only the catch-up for mail still to come is planned, and it is no retry.
    expect(world.retries.map((retry) => retry.ms)).toEqual([BACKFILL_CATCH_UP_MS]);
    expect(world.backfill.state.retryAt).toBe(0);
  });

  it('the next run fetches only what was missed, replaces a made-up copy with the real bytes and stores the marker', async () => {
    const world = setup({ folders: FOLDERS(), pageFailures: { 'inbox:2': Infinity }, rawFailures: { 'inbox-3': Infinity } });
    await world.backfill.start(MAILBOX);
    // Without the raw copy a file is made from the body, but it does not count as archived.
    expect(world.fs.text(`${ROOT}/me@example.test/inbox/2025/20250101T000300Z-inbox-3.eml`)).toContain('X-Velmora-Archive: synthesized');
    expect(world.backfill.state).toMatchObject({ done: 101, missing: 1, unreadFolders: ['inbox'] });
    expect(await world.archive.getArchivedIds()).not.toContain('inbox-3');

    world.failuresLeft.pages['inbox:2'] = 0;
    world.failuresLeft.raw['inbox-3'] = 0;
    world.rawFetches.length = 0;
    world.retries[0].work();
    await vi.waitFor(() => expect(world.storage.has(MARKER)).toBe(true));
    expect(world.rawFetches.sort()).toEqual(['inbox-3', ...records('inbox', 150).slice(100).map((r) => r.filename as string)].sort());
    expect(new TextDecoder().decode(world.eml('inbox', 3))).toBe('Subject: inbox-3\r\n\r\nraw inbox-3');
    expect(world.backfill.state).toMatchObject({ done: 152, missing: 0, unreadFolders: [], completedOnce: true, retryAt: 0 });
  });

  it('waits longer after each run that left mail behind', async () => {
    const world = setup({ folders: FOLDERS(), rawFailures: { 'sent-0': Infinity } });
    for (let run = 0; run < 7; run++) {
      await world.backfill.start(MAILBOX);
      world.failuresLeft.raw['sent-0'] = Infinity;
    }
    expect(world.retries.map((retry) => retry.ms)).toEqual([60_000, 120_000, 240_000, 480_000, 960_000, 1_800_000, 1_800_000]);
    // Starting by hand cancels the retry that was due.
    expect(world.retries.slice(0, -1).every((retry) => retry.cancelled)).toBe(true);
  });

  it('switching the archive off mid-run stores no marker and plans no retry', async () => {
    const world = setup({ folders: FOLDERS() });
    world.onEachMessage((id) => {
      if (id === 'inbox-4') world.current.settings = { enabled: false, folderPath: ROOT };
    });
    await world.backfill.start(MAILBOX);
    expect(world.rawFetches).toHaveLength(5);
    expect(world.eml('inbox', 4)).toBeUndefined();
    expect(world.storage.has(MARKER)).toBe(false);
    expect(world.retries).toEqual([]);
  });
});

describe('backfill markers, stopping and resuming', () => {
  it('a marker does not stop the walk: mail that arrived after it is archived, and a marker for another root counts for nothing', async () => {
    const world = setup({ folders: { inbox: records('inbox', 2) } });
    world.storage.set(MARKER, JSON.stringify({ count: 1, folderPath: ROOT, at: 1 }));
    await world.backfill.start(MAILBOX);
    expect(world.rawFetches).toEqual(['inbox-0', 'inbox-1']);
    expect(JSON.parse(world.storage.get(MARKER) as string)).toMatchObject({ count: 2, folderPath: ROOT });

    world.current.settings = { enabled: true, folderPath: '/home/u/Other' };
    world.rawFetches.length = 0;
    await world.backfill.start(MAILBOX);
    expect(world.rawFetches).toEqual(['inbox-0', 'inbox-1']);
    expect(JSON.parse(world.storage.get(MARKER) as string)).toMatchObject({ count: 2, folderPath: '/home/u/Other' });
  });

  it.each([
    ['no count', { folderPath: ROOT, at: 1 }],
    ['a count that is text', { count: '42', folderPath: ROOT }],
    ['no folder', { count: 42 }],
  ])('ignores a marker with %s', async (_name, marker) => {
    const world = setup({ folders: { inbox: records('inbox', 1) } });
    world.storage.set(MARKER, JSON.stringify(marker));
    await world.backfill.start(MAILBOX);
    expect(world.pages).toContain('inbox:1');
  });

  it('stops between messages without a marker, and a later start resumes without fetching archived mail again', async () => {
    const world = setup({ folders: { inbox: records('inbox', 5) } });
    world.onEachMessage((id) => {
      if (id === 'inbox-2') world.backfill.stop();
    });
    await world.backfill.start(MAILBOX);
    expect(world.rawFetches).toEqual(['inbox-0', 'inbox-1', 'inbox-2']);
    // The message in hand when the stop came is not written.
    expect(world.eml('inbox', 2)).toBeUndefined();
    expect(world.storage.has(MARKER)).toBe(false);
    expect(world.backfill.state).toMatchObject({ running: false, folder: '', completedOnce: false });
    expect(world.retries).toEqual([]);

    world.onEachMessage(() => {});
    world.bodies.delete('inbox-1');
    world.bodyFetches.length = 0;
    await world.backfill.start(MAILBOX);
    // Archived mail is only counted; a body missing from the offline copy is filled in.
    expect(world.rawFetches).toEqual(['inbox-0', 'inbox-1', 'inbox-2', 'inbox-2', 'inbox-3', 'inbox-4']);
    expect(world.bodyFetches).toEqual(['inbox-1', 'inbox-2', 'inbox-3', 'inbox-4']);
    expect(world.backfill.state).toMatchObject({ done: 5, completedOnce: true });
  });

  it('a sign-out stops the run of its own mailbox and the retry due for it, not another mailbox\'s', async () => {
    const world = setup({ folders: { inbox: records('inbox', 5) }, rawFailures: { 'inbox-4': Infinity } });
    world.onEachMessage((id) => {
      if (id === 'inbox-1') world.backfill.stop('mbx-other');
    });
    await world.backfill.start(MAILBOX);
    expect(world.retries).toHaveLength(1);
    world.backfill.stop('mbx-other');
    expect(world.retries[0].cancelled).toBe(false);

    world.backfill.stop(MAILBOX);
    expect(world.retries[0].cancelled).toBe(true);
    expect(world.backfill.state.retryAt).toBe(0);

    world.onEachMessage((id) => {
      if (id === 'inbox-4') world.backfill.stop(MAILBOX);
    });
    world.rawFetches.length = 0;
    await world.backfill.start(MAILBOX);
    expect(world.rawFetches).toEqual(['inbox-4']);
    expect(world.retries).toHaveLength(1);
  });

  it('a run started before the page\'s planned start takes its place; dropping the plan leaves a later one alone', async () => {
    const world = setup({ folders: { inbox: records('inbox', 2) } });
    const drop = world.backfill.startLater(MAILBOX, 12_000);
    expect(world.retries.map(({ ms, cancelled }) => ({ ms, cancelled }))).toEqual([{ ms: 12_000, cancelled: false }]);
    // "Download all" before the plan was due: the walk is not repeated when it would have been.
    await world.backfill.start(MAILBOX);
    expect(world.retries[0].cancelled).toBe(true);
    expect(world.rawFetches).toEqual(['inbox-0', 'inbox-1']);
    // The catch-up the finished run planned is not the page's to drop.
    const catchUp = world.retries.at(-1);
    expect(catchUp?.ms).toBe(BACKFILL_CATCH_UP_MS);
    drop();
    expect(catchUp?.cancelled).toBe(false);

    // Left alone, the plan runs the walk when due.
    const later = setup({ folders: { inbox: records('inbox', 1) } });
    later.backfill.startLater(MAILBOX, 12_000);
    later.retries[0].work();
    await vi.waitFor(() => expect(later.storage.has(MARKER)).toBe(true));
  });

  it('runs one worker for the page', async () => {
    const world = setup({ folders: { inbox: records('inbox', 3) } });
    const first = world.backfill.start(MAILBOX);
    const second = world.backfill.start(MAILBOX);
    await Promise.all([first, second]);
    expect(world.rawFetches).toEqual(['inbox-0', 'inbox-1', 'inbox-2']);
  });

  it.each([
    ['outside the desktop shell', { desktop: false }, MAILBOX],
    ['without a mailbox id', {}, ''],
    ['for a mailbox of no signed-in account', {}, 'mbx-other'],
    ['while the archive is off', { settings: { enabled: false, folderPath: ROOT } }, MAILBOX],
    ['without an archive folder', { settings: { enabled: true, folderPath: '' } }, MAILBOX],
  ])('does nothing %s', async (_name, overrides: Partial<World>, mailbox) => {
    const world = setup({ folders: { inbox: records('inbox', 1) }, ...overrides });
    await world.backfill.start(mailbox);
    expect(world.pages).toEqual([]);
    expect(world.backfill.state.running).toBe(false);
  });

  it('a start while the archive is off ends at once and a later start runs', async () => {
    const world = setup({ folders: { inbox: records('inbox', 1) }, settings: { enabled: false, folderPath: ROOT } });
    await world.backfill.start(MAILBOX);
    world.current.settings = { enabled: true, folderPath: ROOT };
    await world.backfill.start(MAILBOX);
    expect(world.backfill.state).toMatchObject({ done: 1, completedOnce: true });
  });
});
