// Where a message lands in the archive folder. Every name built here comes from the service or
// the user (addresses, folder names, message ids), so each becomes one harmless path segment:
// it can never climb out of the archive, name a device, hide, or look like a package.

const UNSAFE_RUN = /[\\/:*?"<>|]+/g;
const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;
const PACKAGE_ENDINGS = [
  '.app', '.zip', '.bundle', '.framework', '.plugin', '.kext', '.prefpane', '.qlgenerator', '.xpc',
  '.appex', '.pkg', '.key', '.pages', '.numbers', '.band', '.photoslibrary', '.fcpbundle',
  '.imovielibrary', '.download',
];
const SEGMENT_LIMIT = 64;
const ID_LIMIT = 48;

export const INDEX_FILE_NAME = 'velmora-index.json';
export const UNDATED = 'undated';

const isControl = (ch: string) => ch.charCodeAt(0) < 0x20 || ch.charCodeAt(0) === 0x7f;

/** Each control character becomes `by` (NUL above all: the system would cut a path there). */
export function replaceControls(value: string, by: string): string {
  return [...value].map((ch) => (isControl(ch) ? by : ch)).join('');
}

/** One folder name from any text: no separators, no leading dots, no device or package names. */
export function sanitizeArchiveSegment(value: string): string {
  let segment = replaceControls(value, '_').replace(UNSAFE_RUN, '_');
  segment = segment.replace(/^\.+/, '').slice(0, SEGMENT_LIMIT).replace(/[. ]+$/, '');
  if (segment === '') segment = '_';
  if (RESERVED.test(segment)) segment = `_${segment}`;
  const lower = segment.toLowerCase();
  if (PACKAGE_ENDINGS.some((ending) => lower.endsWith(ending))) segment += '.mail';
  return segment;
}

function validDate(value: string | undefined, now: Date): Date | null {
  const date = value ? new Date(value) : now;
  return Number.isNaN(date.getTime()) ? null : date;
}

const two = (n: number) => String(n).padStart(2, '0');

/** 20240229T233000Z: the receive time in UTC without separators, or "undated". */
export function archiveTimestamp(receivedAt: string | undefined, now = new Date()): string {
  const date = validDate(receivedAt, now);
  if (!date) return UNDATED;
  const year = String(date.getUTCFullYear()).padStart(4, '0');
  return (
    `${year}${two(date.getUTCMonth() + 1)}${two(date.getUTCDate())}` +
    `T${two(date.getUTCHours())}${two(date.getUTCMinutes())}${two(date.getUTCSeconds())}Z`
  );
}

/** The year folder: the UTC year of the receive time, or "undated". */
export function archiveYear(receivedAt: string | undefined, now = new Date()): string {
  const date = validDate(receivedAt, now);
  return date ? String(date.getUTCFullYear()) : UNDATED;
}

// The service names a message file after its unique part and its flags ("<uid>:2,S"), so the
// id changes when the message is read; the part before the flags stays.
const FLAGS_MARK = ':2,';
// The same flags as an older archive wrote them into file names (":" and "," became "_").
const CLEANED_FLAGS = /_2_[A-Za-z]*$/;

/** The part of a message id that survives read-state renames: what the archive keys a message by. */
export function archiveKey(id: string): string {
  const at = id.indexOf(FLAGS_MARK);
  return at >= 0 ? id.slice(0, at) : id;
}

/** The id as it appears in a file name: only A-Z, a-z, 0-9, ".", "_" and "-", at most 48 of them. */
export function archiveIdPart(id: string | undefined): string {
  return (id || 'unknown').replace(/[^A-Za-z0-9._-]/g, '_').slice(0, ID_LIMIT);
}

/**
 * "<time>-<id>.eml", keyed by the id's stable part. `copy` above 1 names a second message whose
 * name would fall on the same file: "~<copy>" ends the id part, which is cut to make room.
 */
export function archiveFileName(message: { _id?: string; receivedAt?: string }, now = new Date(), copy = 1): string {
  const idPart = archiveIdPart(message._id === undefined ? undefined : archiveKey(message._id));
  const suffix = copy > 1 ? `~${copy}` : '';
  return `${archiveTimestamp(message.receivedAt, now)}-${idPart.slice(0, ID_LIMIT - suffix.length)}${suffix}.eml`;
}

/** A file name the archive made for a dated message; answers the key its id part stands for. */
export function idFromArchiveFileName(name: string): string | null {
  const match = /^[0-9TZ]+-(.{1,48})\.eml$/.exec(name);
  if (!match) return null;
  const stable = match[1].replace(CLEANED_FLAGS, '');
  return stable === '' ? match[1] : stable;
}

export interface ArchiveLocation {
  /** Account, folder and year segments below the root. */
  folder: string[];
  fileName: string;
  /** Relative to the root, joined with "/": what the index records. */
  relativePath: string;
}

export function archiveLocation(
  accountAddress: string,
  message: { _id?: string; folder?: string; receivedAt?: string },
  now = new Date(),
  copy = 1,
): ArchiveLocation {
  const folder = [
    sanitizeArchiveSegment(accountAddress),
    sanitizeArchiveSegment(message.folder || 'inbox'),
    archiveYear(message.receivedAt, now),
  ];
  const fileName = archiveFileName(message, now, copy);
  return { folder, fileName, relativePath: [...folder, fileName].join('/') };
}

/** The path without trailing slashes or backslashes (a bare "/" stays). */
export function trimSeparators(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  return trimmed === '' && path !== '' ? path.slice(0, 1) : trimmed;
}

export function joinPath(root: string, ...parts: string[]): string {
  const base = trimSeparators(root);
  return [base === '/' ? '' : base, ...parts].join('/');
}

/** True when `inner` is `outer` or lies below it; slash and backslash count alike. */
export function isSameOrInside(outer: string, inner: string): boolean {
  const norm = (path: string) => `${trimSeparators(path).replace(/\\/g, '/')}/`;
  return norm(inner).startsWith(norm(outer));
}
