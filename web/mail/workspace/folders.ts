// The folder list of the workspace: the seven system folders with the service's counts, the
// custom folders with their slugs, and the service name each folder is addressed by.

/** One entry of the folder list the sidebars show. */
export interface MailFolder {
  name: string;
  slug: string;
  /** Path data of a 24-unit outline icon; empty for Scheduled (the sidebars draw their own). */
  icon: string;
  count: number;
  unread: number;
}

/** A folder the user made at the service; `name` is how the service knows it. */
export interface CustomFolder {
  name: string;
  slug: string;
  count: number;
}

/** A service folder record reduced to what the counts need. */
export interface ServiceFolder {
  name: string;
  path: string;
  unread: number;
  total: number;
}

const ICONS = {
  inbox: 'M3 13l2.5-7.5A2 2 0 0 1 7.4 4h9.2a2 2 0 0 1 1.9 1.5L21 13v5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2zM3 13h5l1.5 2.5h5L16 13h5',
  sent: 'M22 2 11 13M22 2l-7 20-4-9-9-4z',
  drafts: 'M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z',
  spam: 'M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0zM12 9v4M12 17h.01',
  trash: 'M4 7h16M10 11v6M14 11v6M5 7l1 12a2 2 0 0 0 2 2h8a2 2 0 0 0 2-2l1-12M9 7V4h6v3',
  archive: 'M3 4h18v4H3zM5 8v11a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8M10 12h4',
} as const;

interface SystemFolder {
  serviceName: string;
  name: string;
  slug: string;
  icon: string;
  /** Lower-case names or paths (with or without a leading ".") that hold this folder at the service. */
  candidates: string[];
}

const SYSTEM_FOLDERS: SystemFolder[] = [
  { serviceName: 'INBOX', name: 'Inbox', slug: 'inbox', icon: ICONS.inbox, candidates: ['inbox'] },
  { serviceName: 'Sent', name: 'Sent', slug: 'sent', icon: ICONS.sent, candidates: ['sent'] },
  { serviceName: 'Drafts', name: 'Drafts', slug: 'drafts', icon: ICONS.drafts, candidates: ['drafts'] },
  { serviceName: 'Spam', name: 'Spam', slug: 'spam', icon: ICONS.spam, candidates: ['spam', 'junk'] },
  { serviceName: 'Trash', name: 'Trash', slug: 'trash', icon: ICONS.trash, candidates: ['trash'] },
  { serviceName: 'Archive', name: 'Archive', slug: 'archive', icon: ICONS.archive, candidates: ['archive'] },
];

const SCHEDULED: MailFolder = { name: 'Scheduled', slug: 'scheduled', icon: '', count: 0, unread: 0 };
const SCHEDULED_INDEX = 3;
const SYSTEM_SLUGS = new Set(['inbox', 'sent', 'drafts', 'spam', 'trash', 'archive', 'junk']);

/** UI slugs of the system folders and the names the service knows them by. */
export const serverFolderNames: Readonly<Record<string, string>> = {
  inbox: 'INBOX',
  sent: 'Sent',
  drafts: 'Drafts',
  spam: 'Junk',
  trash: 'Trash',
  archive: 'Archive',
  junk: 'Junk',
};

/** The service name of a folder slug: system folders by the table, custom folders by their own name. */
export function serviceFolderName(slug: string, customFolders: readonly CustomFolder[] = []): string {
  const system = serverFolderNames[slug];
  if (system) return system;
  return customFolders.find((folder) => folder.slug === slug)?.name ?? slug;
}

/** "My Projects" → "my-projects"; ".Work Stuff" → "work-stuff". */
export function folderSlug(serviceName: string): string {
  return serviceName
    .toLowerCase()
    .replace(/^\./, '')
    .replace(/\s+/g, '-')
    .replace(/[^a-z0-9-]/g, '');
}

/** The seven system entries with zero counts, as shown before the first load. */
export function emptyFolderList(): MailFolder[] {
  return buildFolderLists([]).folders;
}

function numberOf(...values: unknown[]): number {
  for (const value of values) if (typeof value === 'number' && Number.isFinite(value)) return value;
  return 0;
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** One service folder record as the counts read it. */
export function toServiceFolder(record: Record<string, unknown>): ServiceFolder {
  return {
    name: textOf(record.name),
    path: textOf(record.path),
    unread: numberOf(record.unreadCount, record.unread),
    total: numberOf(record.totalCount, record.total),
  };
}

function matches(folder: ServiceFolder, candidate: string): boolean {
  const name = folder.name.toLowerCase();
  const path = folder.path.toLowerCase();
  return name === candidate || path === candidate || path === `.${candidate}`;
}

/** The folder list (Scheduled fourth) and the custom folders for one reply of the service. */
export function buildFolderLists(serviceFolders: readonly ServiceFolder[]): {
  folders: MailFolder[];
  customFolders: CustomFolder[];
} {
  const folders: MailFolder[] = SYSTEM_FOLDERS.map((system) => {
    const match = serviceFolders.find((folder) => system.candidates.some((candidate) => matches(folder, candidate)));
    return { name: system.name, slug: system.slug, icon: system.icon, count: match?.total ?? 0, unread: match?.unread ?? 0 };
  });
  folders.splice(SCHEDULED_INDEX, 0, { ...SCHEDULED });
  const customFolders = serviceFolders
    .filter((folder) => !SYSTEM_SLUGS.has((folder.path || folder.name).toLowerCase().replace(/^\./, '')))
    .map((folder) => ({ name: folder.name, slug: folderSlug(folder.path || folder.name), count: folder.total }));
  return { folders, customFolders };
}
