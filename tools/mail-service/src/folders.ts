// Folder names. The service names folders "INBOX", "Sent", "Drafts", "Junk", "Trash",
// "Archive" and custom folders by their own names. A request may also name a folder
// by the client's slug ("inbox", "spam", "my-projects"); it resolves to the same folder.

export const STANDARD_FOLDERS = ['INBOX', 'Sent', 'Drafts', 'Junk', 'Trash', 'Archive'] as const;

const SLUG_ALIASES: Record<string, string> = {
  inbox: 'INBOX',
  sent: 'Sent',
  drafts: 'Drafts',
  spam: 'Junk',
  junk: 'Junk',
  trash: 'Trash',
  archive: 'Archive',
};

/** The slug the client derives from a folder's name. */
export function folderSlug(name: string): string {
  return name
    .toLowerCase()
    .replace(/^\./, '')
    .replace(/\s+/g, '-')
    .replace(/[^a-z0-9-]/g, '');
}

export function isStandardFolder(name: string): boolean {
  return (STANDARD_FOLDERS as readonly string[]).includes(name);
}

/** The folder a request means, or null when the mailbox has none by that name or slug. */
export function resolveFolderName(requested: string, existing: Iterable<string>): string | null {
  const wanted = requested.trim();
  if (!wanted) return null;
  const names = [...existing];
  if (names.includes(wanted)) return wanted;
  const alias = SLUG_ALIASES[wanted.toLowerCase()];
  if (alias && names.includes(alias)) return alias;
  const lower = wanted.toLowerCase();
  const byCase = names.find((n) => n.toLowerCase() === lower);
  if (byCase) return byCase;
  const slug = folderSlug(wanted);
  return names.find((n) => folderSlug(n) === slug) ?? null;
}

/** A name a new or renamed folder may take. */
export function validateFolderName(name: string): string | null {
  const trimmed = name.trim();
  if (!trimmed) return 'Folder name is required';
  if (trimmed.length > 100) return 'Folder name is too long';
  if (/[/\\]/.test(trimmed) || [...trimmed].some((c) => c.charCodeAt(0) < 0x20)) return 'Folder name contains invalid characters';
  return null;
}
