// The per-account index file: which message id lies in which file below the root.

export interface ArchiveIndex {
  /** Message id to the file's path relative to the root, joined with "/". */
  files: Record<string, string>;
  /** ISO time of the last write; empty when never written. */
  updatedAt: string;
}

/** A map without a prototype: message ids such as "__proto__" are plain keys here. */
export function emptyFiles(): Record<string, string> {
  return Object.create(null) as Record<string, string>;
}

export function emptyIndex(): ArchiveIndex {
  return { files: emptyFiles(), updatedAt: '' };
}

/** The index in a file's text; null when the text is not an index (cut short, garbled, no `files`). */
export function parseArchiveIndex(text: string): ArchiveIndex | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const record = parsed as Record<string, unknown>;
  const listed = record.files;
  if (typeof listed !== 'object' || listed === null || Array.isArray(listed)) return null;
  const files = emptyFiles();
  for (const [id, path] of Object.entries(listed)) {
    if (typeof path === 'string') files[id] = path;
  }
  return { files, updatedAt: typeof record.updatedAt === 'string' ? record.updatedAt : '' };
}

export function serializeArchiveIndex(files: Record<string, string>, updatedAt: string): string {
  return JSON.stringify({ files: { ...files }, updatedAt }, null, 2);
}
