// The service names a message by its file name, which changes with its read state. Whoever
// holds ids across such a change keeps the old names here to find the message under its new one.

/** Old ids of renamed messages and the id each was given; a chain is followed to its end. */
export class RenamedIds {
  private readonly successor = new Map<string, string>();

  record(oldId: string, newId: string): void {
    // The new name is live again (read, then unread again): it is no longer an old one.
    this.successor.delete(newId);
    this.successor.set(oldId, newId);
  }

  isOld(id: string): boolean {
    return this.successor.has(id);
  }

  live(id: string): string {
    let current = id;
    for (let step = 0; step < 16 && this.successor.has(current); step += 1) current = this.successor.get(current) as string;
    return current;
  }
}
