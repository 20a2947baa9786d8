// Per-mailbox change feed: a sequence of message changes; the state is the last sequence number.

export type ChangeKind = 'created' | 'updated' | 'destroyed';

interface ChangeEntry {
  seq: number;
  kind: ChangeKind;
  id: string;
}

export interface ChangesReply {
  state: string;
  newState: string;
  resync: boolean;
  created: string[];
  updated: string[];
  destroyed: string[];
  hasMoreChanges: boolean;
}

export class ChangeLog {
  private entries: ChangeEntry[] = [];
  private seq = 0;
  /** Oldest state a client may still ask from; older ones must resync. */
  private floor = 0;

  constructor(
    private readonly retain = 10_000,
    readonly maxPerReply = 500,
  ) {}

  get state(): string {
    return String(this.seq);
  }

  record(kind: ChangeKind, id: string): void {
    this.entries.push({ seq: ++this.seq, kind, id });
    if (this.entries.length > this.retain) {
      const dropped = this.entries.splice(0, this.entries.length - this.retain);
      this.floor = dropped[dropped.length - 1].seq;
    }
  }

  since(since: string | null): ChangesReply {
    const empty = { created: [], updated: [], destroyed: [], hasMoreChanges: false };
    if (since === null || since === '') {
      return { state: this.state, newState: this.state, resync: false, ...empty };
    }
    const from = /^\d+$/.test(since) ? Number(since) : NaN;
    if (!Number.isSafeInteger(from) || from < this.floor || from > this.seq) {
      // Unknown, pruned or foreign state: the client must reload everything.
      return { state: this.state, newState: this.state, resync: true, ...empty };
    }
    const pending = this.entries.filter((e) => e.seq > from);
    const batch = pending.slice(0, this.maxPerReply);
    const last = new Map<string, ChangeKind>();
    for (const e of batch) {
      const before = last.get(e.id);
      // A message created in this window stays "created" through later updates.
      if (before === 'created' && e.kind === 'updated') continue;
      last.set(e.id, e.kind);
    }
    const lists: Record<ChangeKind, string[]> = { created: [], updated: [], destroyed: [] };
    for (const [id, kind] of last) lists[kind].push(id);
    const newState = batch.length ? String(batch[batch.length - 1].seq) : String(from);
    return { state: newState, newState, resync: false, ...lists, hasMoreChanges: pending.length > batch.length };
  }
}
