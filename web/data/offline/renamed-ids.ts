// The service names a message by its file name, which changes with its read state. Whoever
// holds ids across such a change keeps the old names here to find the message under its new one.
// Another device may rename the message back (unread again elsewhere): a listing asked for after
// the rename that names the old id again shows that the old id is the live one once more.

/** Old ids of renamed messages and the id each was given; a chain is followed to its end. */
export class RenamedIds {
  private readonly successor = new Map<string, { id: string; seq: number }>();
  private seq = 0;

  record(oldId: string, newId: string): void {
    // The new name is live again (read, then unread again): it is no longer an old one.
    this.successor.delete(newId);
    this.successor.set(oldId, { id: newId, seq: ++this.seq });
  }

  /** A point in the sequence of renames: take it before asking the service for a listing. */
  mark(): number {
    return this.seq;
  }

  /** True when the id was renamed after `asked` (a listing asked for before that still names it). */
  isOld(id: string, asked = -1): boolean {
    const entry = this.successor.get(id);
    return entry !== undefined && entry.seq > asked;
  }

  /** Ids a listing asked for at `asked` names: those renamed before it are live again. */
  seenLive(ids: Iterable<string>, asked: number): void {
    for (const id of ids) {
      const entry = this.successor.get(id);
      if (entry && entry.seq <= asked) this.successor.delete(id);
    }
  }

  live(id: string): string {
    let current = id;
    for (let step = 0; step < 16 && this.successor.has(current); step += 1) current = (this.successor.get(current) as { id: string }).id;
    return current;
  }
}
