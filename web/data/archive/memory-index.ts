// The account's index held in memory while the archive folder stays the same: lookups never touch
// the disk, and the file is written in batches. Keys are the stable parts of message ids.
import { emptyFiles, type ArchiveIndex } from './index-file';
import { archiveIdPart, archiveKey } from './naming';

export class MemoryIndex {
  private readonly files = new Map<string, string>();
  private readonly synthesized = new Map<string, string>();
  /** Relative path to the key whose file it is: tells a name collision from the same message. */
  private readonly owners = new Map<string, string>();
  /** Changes not yet in the file. */
  pending = 0;

  constructor(index: ArchiveIndex) {
    // Entries of older indexes carry whole ids; a read rename must not make them strangers.
    for (const [id, path] of Object.entries(index.synthesized)) this.record(archiveKey(id), path, true);
    for (const [id, path] of Object.entries(index.files)) this.record(archiveKey(id), path, false);
    this.pending = 0;
  }

  get size(): number {
    return this.files.size + this.synthesized.size;
  }

  /** The key an id is held under, if its message has the service's own bytes in the archive. */
  archivedKey(id: string): string | undefined {
    const key = archiveKey(id);
    if (this.files.has(key)) return key;
    // An index made from the files knows the id only as its file name spells it.
    const spelled = archiveIdPart(key);
    return this.files.has(spelled) ? spelled : undefined;
  }

  synthesizedPath(id: string): string | undefined {
    return this.synthesized.get(archiveKey(id));
  }

  ownerOf(relativePath: string): string | undefined {
    return this.owners.get(relativePath);
  }

  record(key: string, relativePath: string, synthesized: boolean): void {
    const previous = this.files.get(key) ?? this.synthesized.get(key);
    if (previous !== undefined && previous !== relativePath) this.owners.delete(previous);
    this.files.delete(key);
    this.synthesized.delete(key);
    (synthesized ? this.synthesized : this.files).set(key, relativePath);
    this.owners.set(relativePath, key);
    this.pending += 1;
  }

  /**
   * Takes in what another writer (a second window on the same profile) put in the file since it
   * was read: entries this index lacks, and real copies where it holds only a made-up one.
   */
  absorb(other: ArchiveIndex): void {
    const pending = this.pending;
    for (const [id, path] of Object.entries(other.files)) {
      const key = archiveKey(id);
      if (!this.files.has(key) && this.ownerOf(path) === undefined) this.record(key, path, false);
      else if (!this.files.has(key) && this.synthesized.get(key) === path) this.record(key, path, false);
    }
    for (const [id, path] of Object.entries(other.synthesized)) {
      const key = archiveKey(id);
      if (!this.files.has(key) && !this.synthesized.has(key) && this.ownerOf(path) === undefined) this.record(key, path, true);
    }
    this.pending = pending;
  }

  archivedKeys(): Set<string> {
    return new Set(this.files.keys());
  }

  toIndex(): Omit<ArchiveIndex, 'updatedAt'> {
    const files = emptyFiles();
    const synthesized = emptyFiles();
    for (const [key, path] of this.files) files[key] = path;
    for (const [key, path] of this.synthesized) synthesized[key] = path;
    return { files, synthesized };
  }
}
