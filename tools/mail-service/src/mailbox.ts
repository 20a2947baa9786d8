// One mailbox: its folders (each a list kept newest first), its messages by id and
// the per-mailbox resources the settings screens edit.
import { ChangeLog } from './changes';
import { resolveFolderName, STANDARD_FOLDERS } from './folders';
import { HttpError } from './http';
import type {
  Block, Calendar, CalendarEvent, Contact, Delegate, FilterRule, Label, MaskedAlias, RemoteAccount,
  StoredMessage, Submission,
} from './model';

export interface Folder {
  name: string;
  /** Newest first; ties broken by uid so the order is stable. */
  messages: StoredMessage[];
}

/** True when a sorts before b (newer first). */
function newer(a: StoredMessage, b: StoredMessage): boolean {
  return a.date !== b.date ? a.date > b.date : a.uid > b.uid;
}

export function filenameFor(uid: string, seen: boolean): string {
  return `${uid}:2,${seen ? 'S' : ''}`;
}

/** The stable part of a message id: a client holding an older file name still finds the message. */
export function uidOf(id: string): string {
  const i = id.indexOf(':2,');
  return i >= 0 ? id.slice(0, i) : id;
}

export class Mailbox {
  readonly folders = new Map<string, Folder>();
  readonly messages = new Map<string, StoredMessage>();
  /** Snoozed messages are out of their folder until they wake. */
  readonly snoozed = new Set<StoredMessage>();
  readonly changes = new ChangeLog();

  displayName: string;
  signature = '';
  signatureMode = 'auto';
  quotaLimitBytes = 5 * 1024 * 1024 * 1024;
  planName = 'Business';
  emailsPerDay: number | undefined = 500;
  emailsSentToday = 0;

  labels: Label[] = [];
  contacts: Contact[] = [];
  calendars: Calendar[] = [];
  events: CalendarEvent[] = [];
  calendarsEnabled = true;
  filters: FilterRule[] = [];
  blocks: Block[] = [];
  forwarding = { enabled: false, address: '', disposition: 'keep', verifiedAt: null as string | null };
  pendingForwarding: { address: string; disposition: string; code: string; requestedAt: string }[] = [];
  vacation = { isEnabled: false, fromDate: null as string | null, toDate: null as string | null, subject: '', htmlBody: '', textBody: '' };
  vacationContactsOnly = false;
  vacationOrgOnly = false;
  remoteAccounts: RemoteAccount[] = [];
  settings: Record<string, unknown> = {};
  identities: { id: string; email: string; name: string; isPrimary: boolean }[] = [];
  sieve = '';
  aliases: MaskedAlias[] = [];
  delegates: Delegate[] = [];
  templates: { id: string; name: string; subject: string; html: string }[] = [];
  submissions: Submission[] = [];

  constructor(
    readonly id: string,
    readonly address: string,
    displayName: string,
    readonly domainId: string,
  ) {
    this.displayName = displayName;
    for (const name of STANDARD_FOLDERS) this.folders.set(name, { name, messages: [] });
  }

  folder(requested: string): Folder {
    const name = resolveFolderName(requested, this.folders.keys());
    if (!name) throw new HttpError(404, `Folder not found: ${requested}`);
    return this.folders.get(name)!;
  }

  findFolder(requested: string): Folder | null {
    const name = resolveFolderName(requested, this.folders.keys());
    return name ? this.folders.get(name)! : null;
  }

  message(id: string): StoredMessage {
    const msg = this.messages.get(uidOf(id));
    if (!msg) throw new HttpError(404, 'Message not found');
    return msg;
  }

  /** Files a message in its folder (creating nothing: the folder must exist). */
  add(msg: StoredMessage, record = true): void {
    msg.filename = filenameFor(msg.uid, msg.seen);
    this.messages.set(msg.uid, msg);
    insertSorted(this.folder(msg.folder).messages, msg);
    if (record) this.changes.record('created', msg.filename);
  }

  remove(msg: StoredMessage): void {
    if (this.snoozed.delete(msg)) {
      // not in a folder list while snoozed
    } else {
      removeSorted(this.folders.get(msg.folder)!.messages, msg);
    }
    this.messages.delete(msg.uid);
    this.changes.record('destroyed', msg.filename);
  }

  move(msg: StoredMessage, target: Folder, now: number): void {
    if (msg.folder === target.name) return;
    if (!this.snoozed.has(msg)) removeSorted(this.folders.get(msg.folder)!.messages, msg);
    this.snoozed.delete(msg);
    msg.snoozedUntil = undefined;
    msg.folder = target.name;
    msg.trashedAt = target.name === 'Trash' ? now : undefined;
    insertSorted(target.messages, msg);
    this.changes.record('updated', msg.filename);
  }

  /** Sets the read flag; the file name follows it. */
  setSeen(msg: StoredMessage, seen: boolean): void {
    if (msg.seen === seen) return;
    msg.seen = seen;
    msg.filename = filenameFor(msg.uid, seen);
    this.changes.record('updated', msg.filename);
  }

  touch(msg: StoredMessage): void {
    this.changes.record('updated', msg.filename);
  }

  snooze(msg: StoredMessage, until: number): void {
    if (!this.snoozed.has(msg)) removeSorted(this.folders.get(msg.folder)!.messages, msg);
    msg.snoozedUntil = until;
    this.snoozed.add(msg);
    this.changes.record('updated', msg.filename);
  }

  /** Returns snoozed messages whose time has come to their folder, unread. */
  wake(now: number): void {
    for (const msg of this.snoozed) {
      if ((msg.snoozedUntil ?? 0) > now) continue;
      this.snoozed.delete(msg);
      msg.snoozedUntil = undefined;
      insertSorted(this.folders.get(msg.folder)!.messages, msg);
      this.setSeen(msg, false);
    }
  }

  usedBytes(): number {
    let total = 0;
    for (const m of this.messages.values()) total += m.size;
    return total;
  }
}

function position(list: StoredMessage[], msg: StoredMessage): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (newer(list[mid], msg)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

function insertSorted(list: StoredMessage[], msg: StoredMessage): void {
  const at = position(list, msg);
  // Appending is the common case while seeding (oldest last); avoid a splice then.
  if (at === list.length) list.push(msg);
  else list.splice(at, 0, msg);
}

function removeSorted(list: StoredMessage[], msg: StoredMessage): void {
  const at = position(list, msg);
  if (list[at] === msg) list.splice(at, 1);
  else {
    const i = list.indexOf(msg);
    if (i >= 0) list.splice(i, 1);
  }
}
