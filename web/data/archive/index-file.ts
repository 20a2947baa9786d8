// The per-account index file: which message lies in which file below the root.

export interface ArchiveIndex {
  /** Message key to the file's path relative to the root, joined with "/". */
  files: Record<string, string>;
  /**
   * Messages kept only as a copy made from record and body, because the service's own bytes could
   * not be fetched: their files are replaced once the bytes come, and they do not count as archived.
   */
  synthesized: Record<string, string>;
  /** ISO time of the last write; empty when never written. */
  updatedAt: string;
}

/** A map without a prototype: message ids such as "__proto__" are plain keys here. */
export function emptyFiles(): Record<string, string> {
  return Object.create(null) as Record<string, string>;
}

export function emptyIndex(): ArchiveIndex {
  return { files: emptyFiles(), synthesized: emptyFiles(), updatedAt: '' };
}

function pathsOf(listed: unknown): Record<string, string> | null {
  if (typeof listed !== 'object' || listed === null || Array.isArray(listed)) return null;
  const files = emptyFiles();
  for (const [id, path] of Object.entries(listed)) {
    if (typeof path === 'string') files[id] = path;
  }
  return files;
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
  const files = pathsOf(record.files);
  if (!files) return null;
  return {
    files,
    synthesized: pathsOf(record.synthesized) ?? emptyFiles(),
    updatedAt: typeof record.updatedAt === 'string' ? record.updatedAt : '',
  };
}

export function serializeArchiveIndex(
  files: Record<string, string>,
  updatedAt: string,
  synthesized: Record<string, string> = emptyFiles(),
): string {
  const listed = Object.keys(synthesized).length > 0 ? { files: { ...files }, synthesized: { ...synthesized }, updatedAt } : { files: { ...files }, updatedAt };
  return JSON.stringify(listed, null, 2);
}
