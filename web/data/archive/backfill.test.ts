import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ArchiveSettings } from '@/data/mailbox-settings';
import type { StoredBody } from '@/data/offline';
import { BACKFILL_MARKER_PREFIX, createArchiveBackfill, type BackfillDeps } from './backfill';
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
  failPage?: { folder: string; page: number };
  failRaw?: Set<string>;
  refused?: string[];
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
  let onMessage: (id: string) => void = () => {};
  const deps: BackfillDeps = {
    isDesktop: () => world.desktop ?? true,
    accountAddress: (id) => (id === MAILBOX ? 'me@example.test' : undefined),
    archive: () => archive,
    archiveSettings: () => current.settings,
    getFolders: async () => ({
      folders: [
        ...Object.entries(world.counts ?? {}).map(([path, totalCount]) => ({ path, totalCount })),
        { name: 'Projects', totalCount: 999 },
      ],
    }),
    getMessages: async (_mailbox, { folder, page, perPage }) => {
      pages.push(`${folder}:${page}`);
      if (world.failPage?.folder === folder && world.failPage.page === page) throw new Error('503');
      return { messages: (world.folders[folder] ?? []).slice((page - 1) * perPage, page * perPage) };
    },
    getBody: async (_mailbox, id) => {
      bodyFetches.push(id);
      return { message: { html: '', text: `body of ${id}` } };
    },
    getRawMessage: async (_mailbox, id) => {
      rawFetches.push(id);
      onMessage(id);
      if (world.failRaw?.has(id)) throw new Error('connection reset');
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
    sleep: async (ms) => void sleeps.push(ms),
    now: () => 1_770_000_000_000,
  };
  const backfill = createArchiveBackfill(deps);
  const eml = (slug: string, i: number) =>
    fs.files.get(`${ROOT}/me@example.test/${slug}/2025/20250101T00${String(i).padStart(2, '0')}00Z-${slug}-${i}.eml`);
  return {
    fs, archive, backfill, storage, bodies, putMessages, pages, rawFetches, bodyFetches, sleeps, current, eml,
    onEachMessage: (hook: (id: string) => void) => (onMessage = hook),
  };
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('backfill paging', () => {
  it.each([
    { inbox: 0, pages: ['inbox:1'] },
    { inbox: 40, pages: ['inbox:1'] },
    { inbox: 100, pages: ['inbox:1', 'inbox:2'] },
    { inbox: 250, pages: ['inbox:1', 'inbox:2', 'inbox:3'] },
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

    expect(world.pages).toEqual(['inbox:1', 'sent:1', 'archive:1', 'drafts:1', 'trash:1', 'spam:1']);
    expect(new TextDecoder().decode(world.eml('sent', 1))).toBe('Subject: sent-1\r\n\r\nraw sent-1');
    expect(world.eml('spam', 0)).toBeDefined();
    // The folder list said 5 for Sent, of which only 2 came: the total counts the larger.
    expect(totals[0]).toBe(9);
    expect(world.backfill.state).toMatchObject({ done: 6, total: 9, completedOnce: true });
    expect(JSON.parse(world.storage.get(MARKER) as string)).toEqual({ count: 6, folderPath: ROOT, at: 1_770_000_000_000 });
    expect(world.putMessages).toHaveBeenCalledTimes(3);
    expect(world.bodies.get('inbox-0')).toMatchObject({ text: 'body of inbox-0' });
  });

  it('a failed page ends its folder and the walk goes on', async () => {
    const world = setup({ folders: { inbox: records('inbox', 150), sent: records('sent', 1) }, failPage: { folder: 'inbox', page: 2 } });
    await world.backfill.start(MAILBOX);
    expect(world.pages.slice(0, 3)).toEqual(['inbox:1', 'inbox:2', 'sent:1']);
    expect(world.backfill.state).toMatchObject({ done: 101, completedOnce: true });
    expect(console.warn).toHaveBeenCalledWith('[mail/backfill] page fetch failed:', 'inbox', 2, expect.any(Error));
  });

  it('a message that cannot be archived is not counted', async () => {
    const world = setup({ folders: { inbox: records('inbox', 3) }, failRaw: new Set(['inbox-1']) });
    await world.backfill.start(MAILBOX);
    expect(world.backfill.state.done).toBe(2);
    expect(world.eml('inbox', 1)).toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith('[mail/backfill] archive failed for', 'inbox-1', expect.any(Error));
  });

  it('a refused archive folder archives nothing and completes without counting', async () => {
    const world = setup({ folders: { inbox: records('inbox', 2) }, refused: ['/home/u'] });
    await world.backfill.start(MAILBOX);
    expect(world.backfill.state.done).toBe(0);
    expect(world.archive.lastError.value).toMatch(/^saveMessage: forbidden path: /);
  });
});

describe('backfill markers, stopping and resuming', () => {
  it('does not walk again for the root of its marker, and walks for another root', async () => {
    const world = setup({ folders: { inbox: records('inbox', 2) } });
    world.storage.set(MARKER, JSON.stringify({ count: 42, folderPath: ROOT, at: 1 }));
    await world.backfill.start(MAILBOX);
    expect(world.pages).toEqual([]);
    expect(world.backfill.state).toEqual({ running: false, done: 42, total: 42, folder: '', completedOnce: true });

    world.current.settings = { enabled: true, folderPath: '/home/u/Other' };
    await world.backfill.start(MAILBOX);
    expect(world.pages).toContain('inbox:1');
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
    expect(world.storage.has(MARKER)).toBe(false);
    expect(world.backfill.state).toMatchObject({ running: false, folder: '', completedOnce: false });

    world.onEachMessage(() => {});
    world.bodies.delete('inbox-1');
    world.bodyFetches.length = 0;
    await world.backfill.start(MAILBOX);
    // Archived mail is only counted; a body missing from the offline copy is filled in.
    expect(world.rawFetches).toEqual(['inbox-0', 'inbox-1', 'inbox-2', 'inbox-3', 'inbox-4']);
    expect(world.bodyFetches).toEqual(['inbox-1', 'inbox-3', 'inbox-4']);
    expect(world.backfill.state).toMatchObject({ done: 5, completedOnce: true });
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
