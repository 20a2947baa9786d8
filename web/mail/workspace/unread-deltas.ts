// Local read and unread changes to folder counts, kept for a few seconds so a count refresh
// that crosses them does not undo them on screen.
import type { MailFolder } from './folders';

export const unreadDeltaTtlMs = 8000;

interface UnreadDelta {
  delta: number;
  /** The service's count the delta was made against; once the service reports another, it has caught up. */
  base: number;
  expiresAt: number;
}

export class UnreadDeltas {
  private readonly deltas = new Map<string, UnreadDelta>();

  constructor(private readonly now: () => number = Date.now) {}

  private dropExpired(): void {
    const now = this.now();
    for (const [slug, entry] of this.deltas) if (entry.expiresAt <= now) this.deltas.delete(slug);
  }

  /** Applies a change to the folder's count at once; answers the new count (0 for an unknown slug). */
  adjust(folders: MailFolder[], slug: string, delta: number): number {
    this.dropExpired();
    const folder = folders.find((entry) => entry.slug === slug);
    if (!folder) return 0;
    const previous = this.deltas.get(slug);
    const base = previous ? previous.base : folder.unread;
    folder.unread = Math.max(0, folder.unread + delta);
    this.deltas.set(slug, { delta: (previous?.delta ?? 0) + delta, base, expiresAt: this.now() + unreadDeltaTtlMs });
    return folder.unread;
  }

  /**
   * Fresh counts from the service with the live changes laid over them. A count that differs from
   * the one a change was made against already includes it: applying it again would count it twice.
   */
  apply(fresh: readonly MailFolder[]): MailFolder[] {
    this.dropExpired();
    return fresh.map((folder) => {
      const entry = this.deltas.get(folder.slug);
      if (!entry) return folder;
      if (folder.unread !== entry.base) {
        this.deltas.delete(folder.slug);
        return folder;
      }
      return { ...folder, unread: Math.max(0, folder.unread + entry.delta) };
    });
  }
}
