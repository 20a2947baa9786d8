// Conversation rows of the message list: messages that share a normalised subject between the
// same people form one conversation. Pure functions, so the list and the bench share them.
import type { MailMessage } from '@/data/offline';

/** One row of the message list. */
export interface MailThread {
  /** The conversation key; the message id when conversations are off. */
  threadId: string;
  /** Newest first. */
  messages: MailMessage[];
  latest: MailMessage;
  count: number;
  hasUnread: boolean;
  hasStarred: boolean;
  hasAttachments: boolean;
  hasDraft: boolean;
  /** Distinct sender names (else addresses) of the non-draft messages, newest first. */
  participants: string[];
}

/** A leading run of reply and forward prefixes in the languages users meet most. */
export const threadSubjectPrefix = /^\s*((re|fw|fwd|aw|wg|sv|vs|tr|r|rif|antw)\s*(\[\d+\])?\s*:\s*)+/i;

const WHITE_SPACE_RUN = /\s+/g;
const NEEDS_COLLAPSE = /\s\s|[^\S ]/;

export function normalizeThreadSubject(subject: string | null | undefined): string {
  let text = (subject ?? '').replace(threadSubjectPrefix, '');
  // Most subjects have single blanks only: skip the rewrite for them.
  if (NEEDS_COLLAPSE.test(text)) text = text.replace(WHITE_SPACE_RUN, ' ');
  return text.trim().toLowerCase();
}

function cleanAddress(raw: string | undefined): string {
  return raw ? raw.trim().toLowerCase() : '';
}

/** Sender and To recipients, case-folded and sorted, so either direction of a reply matches. */
export function threadParticipantsKey(message: Pick<MailMessage, 'fromAddress' | 'toAddresses'>): string {
  const from = cleanAddress(message.fromAddress);
  const recipients = message.toAddresses ?? [];
  // Most mail is between two people: order the pair without building a list.
  if (recipients.length <= 1) {
    const to = cleanAddress(recipients[0]);
    if (!to || to === from) return from;
    if (!from) return to;
    return from < to ? `${from},${to}` : `${to},${from}`;
  }
  const addresses = new Set<string>();
  if (from) addresses.add(from);
  for (const raw of recipients) {
    const address = cleanAddress(raw);
    if (address) addresses.add(address);
  }
  // Code-unit order, as the default sort compares.
  return [...addresses].sort().join(',');
}

export function conversationKey(
  message: Pick<MailMessage, '_id' | 'subject' | 'fromAddress' | 'toAddresses' | 'threadId'>,
): string {
  const subject = normalizeThreadSubject(message.subject);
  if (subject) return `${subject}|${threadParticipantsKey(message)}`;
  return message.threadId || message._id;
}

function time(message: MailMessage): number {
  const value = Date.parse(message.receivedAt);
  return Number.isNaN(value) ? 0 : value;
}

/**
 * Newest first; a copy. Each time is parsed once, which matters for large folders. Messages of
 * the same second are ordered by id, so the offline copy and the service's page draw alike.
 */
export function sortNewestFirst(messages: readonly MailMessage[]): MailMessage[] {
  const timed = messages.map((message) => ({ message, at: time(message) }));
  timed.sort((a, b) => b.at - a.at || compareIds(b.message._id, a.message._id));
  return timed.map((entry) => entry.message);
}

function compareIds(a: string, b: string): number {
  if (a === b) return 0;
  return a < b ? -1 : 1;
}

export function sortOldestFirst(messages: readonly MailMessage[]): MailMessage[] {
  return sortNewestFirst(messages).reverse();
}

function isDraftish(message: MailMessage): boolean {
  return message.isDraft || message.hasDraft;
}

export function buildThread(threadId: string, newestFirst: MailMessage[], inDrafts: boolean): MailThread {
  if (newestFirst.length === 1) return singleThread(threadId, newestFirst[0], inDrafts);
  const participants: string[] = [];
  let hasUnread = false;
  let hasStarred = false;
  let hasAttachments = false;
  let hasDraft = false;
  for (const message of newestFirst) {
    if (!message.isRead && !isDraftish(message)) hasUnread = true;
    if (message.isStarred) hasStarred = true;
    if (message.hasAttachments) hasAttachments = true;
    if (isDraftish(message)) hasDraft = true;
    if (!message.isDraft) {
      const who = message.fromName || message.fromAddress;
      // Conversations have few people: a look through the list beats building a set.
      if (who && !participants.includes(who)) participants.push(who);
    }
  }
  return {
    threadId,
    messages: newestFirst,
    latest: newestFirst[0],
    count: newestFirst.length,
    hasUnread: inDrafts ? false : hasUnread,
    hasStarred,
    hasAttachments,
    hasDraft,
    participants,
  };
}

function singleThread(threadId: string, message: MailMessage, inDrafts: boolean): MailThread {
  const draftish = isDraftish(message);
  const who = message.isDraft ? '' : message.fromName || message.fromAddress;
  return {
    threadId,
    messages: [message],
    latest: message,
    count: 1,
    hasUnread: !inDrafts && !message.isRead && !draftish,
    hasStarred: message.isStarred,
    hasAttachments: message.hasAttachments,
    hasDraft: draftish,
    participants: who ? [who] : [],
  };
}

export interface GroupingOptions {
  threading: boolean;
  /** The active folder slug; drafts never show unread rows, the inbox takes companions. */
  folder: string;
  /** A search is showing: companions stay out. */
  searching?: boolean;
  /** Sent messages that complete inbox conversations; they never start a row. */
  companions?: readonly MailMessage[];
}

/** The end of a chain of groups, or no group at all. */
const NONE = -1;

const NO_ADDRESSES: readonly string[] = [];

/**
 * Whether two messages are between the same people, spelled alike: the same sender and
 * recipients, or, between two people, sender and recipient changing places as a reply does.
 * Their participants keys are then the same without building either.
 */
function samePeopleAsSpelled(message: MailMessage, other: MailMessage): boolean {
  const to = message.toAddresses ?? NO_ADDRESSES;
  const otherTo = other.toAddresses ?? NO_ADDRESSES;
  if (to.length !== otherTo.length) return false;
  if (message.fromAddress === other.fromAddress) {
    for (let index = 0; index < to.length; index += 1) if (to[index] !== otherTo[index]) return false;
    return true;
  }
  return to.length === 1 && message.fromAddress === otherTo[0] && to[0] === other.fromAddress;
}

/**
 * Finds the group of a message by its conversation key without building the key's text per
 * message: a message is held against the first message of each conversation with its
 * normalised subject (mostly one), and the participants key is built only when their addresses
 * are spelled differently. Groups exactly as `conversationKey` does; the key text is built once
 * per group. Groups are numbered in the order their first message arrived.
 */
class ConversationGroups {
  readonly groups: MailMessage[][] = [];
  /** Each group's first message, which the others are held against. */
  private readonly firsts: MailMessage[] = [];
  /** Each group's normalised subject, empty for groups keyed by thread id. */
  private readonly subjects: string[] = [];
  /** Each group's `threadParticipantsKey`. */
  private readonly people: string[] = [];
  /** The group opened before it with the same subject, or NONE. */
  private readonly sameSubject: number[] = [];
  /** The last group opened for each subject. */
  private readonly bySubject = new Map<string, number>();
  private readonly byThread = new Map<string, number>();

  /** Adds the message to its group, opening one when there is none. */
  add(message: MailMessage): void {
    const subject = normalizeThreadSubject(message.subject);
    if (!subject) {
      const key = message.threadId || message._id;
      const index = this.byThread.get(key);
      if (index === undefined) this.byThread.set(key, this.open(message, '', '', NONE));
      else this.groups[index].push(message);
      return;
    }
    const last = this.bySubject.get(subject) ?? NONE;
    const index = this.withPeople(last, message);
    if (index !== NONE) this.groups[index].push(message);
    else this.bySubject.set(subject, this.open(message, subject, threadParticipantsKey(message), last));
  }

  /** The number of the message's group, or NONE. */
  indexOf(message: MailMessage): number {
    const subject = normalizeThreadSubject(message.subject);
    if (!subject) return this.byThread.get(message.threadId || message._id) ?? NONE;
    return this.withPeople(this.bySubject.get(subject) ?? NONE, message);
  }

  /** The `conversationKey` of a group, from what was worked out when it opened. */
  key(index: number): string {
    const subject = this.subjects[index];
    if (!subject) {
      const first = this.firsts[index];
      return first.threadId || first._id;
    }
    return `${subject}|${this.people[index]}`;
  }

  private open(message: MailMessage, subject: string, people: string, sameSubject: number): number {
    this.groups.push([message]);
    this.firsts.push(message);
    this.subjects.push(subject);
    this.people.push(people);
    this.sameSubject.push(sameSubject);
    return this.groups.length - 1;
  }

  /** Along a chain of groups with one subject, the one between the message's people. */
  private withPeople(index: number, message: MailMessage): number {
    let people: string | undefined;
    for (; index !== NONE; index = this.sameSubject[index]) {
      if (samePeopleAsSpelled(message, this.firsts[index])) return index;
      people ??= threadParticipantsKey(message);
      if (people === this.people[index]) return index;
    }
    return NONE;
  }
}

/** Rows for a list that is already newest first (the list's own order is kept for ties). */
export function groupConversations(newestFirst: readonly MailMessage[], options: GroupingOptions): MailThread[] {
  const inDrafts = options.folder === 'drafts';
  if (!options.threading) {
    return newestFirst.map((message) => buildThread(message._id, [message], inDrafts));
  }
  const groups = new ConversationGroups();
  for (const message of newestFirst) groups.add(message);
  const promoted =
    options.folder === 'inbox' && !options.searching && options.companions?.length
      ? joinCompanions(groups, options.companions)
      : new Map<number, number>();
  const rows = groups.groups.map((group, index) => buildThread(groups.key(index), group, inDrafts));
  // Rows follow their newest message already, unless a companion became a row's newest.
  return promoted.size ? moveUpPromotedRows(rows, promoted) : rows;
}

/**
 * Adds each companion to the listed conversation it belongs to, at its date. Answers the groups
 * whose newest message is now a companion, with that companion's time.
 */
function joinCompanions(groups: ConversationGroups, companions: readonly MailMessage[]): Map<number, number> {
  const joining = new Map<number, MailMessage[]>();
  for (const companion of companions) {
    if (companion.isDraft) continue;
    const index = groups.indexOf(companion);
    if (index === NONE) continue;
    const waiting = joining.get(index);
    if (waiting) waiting.push(companion);
    else joining.set(index, [companion]);
  }
  const promoted = new Map<number, number>();
  for (const [groupIndex, additions] of joining) {
    const group = groups.groups[groupIndex];
    // Dates are parsed when a comparison first meets them, once per group.
    const times: (number | undefined)[] = new Array<number | undefined>(group.length);
    for (const companion of additions) {
      // A message already in its conversation (listed, or a repeated companion) joins once.
      if (group.some((member) => member._id === companion._id)) continue;
      const at = time(companion);
      let index = 0;
      for (; index < group.length; index += 1) {
        const memberAt = (times[index] ??= time(group[index]));
        if (memberAt < at || (memberAt === at && group[index]._id <= companion._id)) break;
      }
      group.splice(index, 0, companion);
      times.splice(index, 0, at);
      if (index === 0) promoted.set(groupIndex, at);
    }
  }
  return promoted;
}

/**
 * Rows in newest-first order again after some rows gained a newer message: the others keep their
 * order, and each promoted row (given by its index with its new latest time) moves up to its
 * place, found by halving so that only the dates it meets are parsed.
 */
function moveUpPromotedRows(rows: MailThread[], promoted: Map<number, number>): MailThread[] {
  const moving: { row: MailThread; at: number }[] = [];
  const staying: MailThread[] = [];
  rows.forEach((row, index) => {
    const at = promoted.get(index);
    if (at === undefined) staying.push(row);
    else moving.push({ row, at });
  });
  moving.sort((a, b) => b.at - a.at || compareIds(b.row.latest._id, a.row.latest._id));
  const stayingTimes = new Float64Array(staying.length).fill(Number.NaN);
  /** Whether the staying row at `index` sorts before a row with this latest time and id. */
  const staysAhead = (index: number, at: number, id: string) => {
    if (Number.isNaN(stayingTimes[index])) stayingTimes[index] = time(staying[index].latest);
    const stayingAt = stayingTimes[index];
    return stayingAt > at || (stayingAt === at && compareIds(staying[index].latest._id, id) >= 0);
  };
  const merged: MailThread[] = [];
  let next = 0;
  for (const entry of moving) {
    // The first staying row that sorts after this one.
    let low = next;
    let high = staying.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (staysAhead(middle, entry.at, entry.row.latest._id)) low = middle + 1;
      else high = middle;
    }
    for (; next < low; next += 1) merged.push(staying[next]);
    merged.push(entry.row);
  }
  for (; next < staying.length; next += 1) merged.push(staying[next]);
  return merged;
}

/**
 * The conversation that `message` belongs to, oldest first: every message of the source list
 * (not only the active folder) with the same key, plus inbox companions not in the source.
 */
export function conversationOf(
  message: MailMessage,
  source: readonly MailMessage[],
  options: { threading: boolean; companions?: readonly MailMessage[] },
): MailMessage[] {
  if (!options.threading) return [message];
  const key = conversationKey(message);
  const members = source.filter((candidate) => conversationKey(candidate) === key);
  if (options.companions?.length) {
    const ids = new Set(source.map((candidate) => candidate._id));
    for (const companion of options.companions) {
      if (!ids.has(companion._id) && conversationKey(companion) === key) members.push(companion);
    }
  }
  if (!members.some((member) => member._id === message._id)) members.push(message);
  return sortOldestFirst(members);
}
