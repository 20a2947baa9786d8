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

/** A stored time in ms; 0 for a text that does not parse. */
function parsedTime(text: string): number {
  const value = Date.parse(text);
  return Number.isNaN(value) ? 0 : value;
}

function time(message: MailMessage): number {
  return parsedTime(message.receivedAt);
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
  // Most conversations are between two people: they are held apart, so the row's list is built
  // at its size once rather than grown.
  let first = '';
  let second = '';
  let more: string[] | null = null;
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
      if (!who || who === first || who === second || more?.includes(who)) continue;
      if (!first) first = who;
      else if (!second) second = who;
      else (more ??= []).push(who);
    }
  }
  const participants = !first ? [] : !second ? [first] : more ? [first, second, ...more] : [first, second];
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
const NO_RECIPIENT = -1;
const MANY_RECIPIENTS = -2;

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
  /** Each listed message's group, in the order they were added. */
  private readonly memberOf: Int32Array;
  private added = 0;
  /** Each group's number of listed messages. */
  private readonly sizes: number[] = [];
  /** Each group's first message, which the others are held against. */
  private readonly firsts: MailMessage[] = [];
  /** Each group's normalised subject, empty for groups keyed by thread id. */
  private readonly subjects: string[] = [];
  /** Each group's `threadParticipantsKey`. */
  private readonly people: string[] = [];
  /** The group opened before it with the same subject, or NONE. */
  private readonly sameSubject: number[] = [];
  /** Each group's first sender and sole recipient as numbered spellings (see `spelling`). */
  private readonly firstFrom: number[] = [];
  private readonly firstTo: number[] = [];
  /** The last group opened for each subject. */
  private readonly bySubject = new Map<string, number>();
  private readonly byThread = new Map<string, number>();
  /**
   * Addresses as spelled, numbered: a folder has far fewer correspondents than messages, so
   * this table stays small while a message is held against its group by numbers alone.
   */
  private readonly spellings = new Map<string, number>();

  constructor(size: number) {
    this.memberOf = new Int32Array(size);
  }

  /** Adds the message to its group, opening one when there is none. */
  add(message: MailMessage): void {
    const subject = normalizeThreadSubject(message.subject);
    if (!subject) {
      const key = message.threadId || message._id;
      const index = this.byThread.get(key);
      if (index === undefined) this.byThread.set(key, this.open(message, '', '', NONE));
      else this.join(index);
      return;
    }
    const last = this.bySubject.get(subject) ?? NONE;
    const index = this.withPeople(last, message);
    if (index !== NONE) this.join(index);
    else this.bySubject.set(subject, this.open(message, subject, threadParticipantsKey(message), last));
  }

  /** The groups' messages in the order they were added; `listed` is what was added, in order. */
  members(listed: readonly MailMessage[]): MailMessage[][] {
    const groups = this.sizes.map((size) => new Array<MailMessage>(size));
    const filled = new Int32Array(groups.length);
    for (let at = 0; at < this.added; at += 1) {
      const index = this.memberOf[at];
      groups[index][filled[index]++] = listed[at];
    }
    return groups;
  }

  private join(index: number): void {
    this.memberOf[this.added++] = index;
    this.sizes[index] += 1;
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
    const index = this.firsts.length;
    this.memberOf[this.added++] = index;
    this.sizes.push(1);
    this.firsts.push(message);
    this.subjects.push(subject);
    this.people.push(people);
    this.sameSubject.push(sameSubject);
    this.firstFrom.push(this.spelling(message.fromAddress));
    this.firstTo.push(this.soleRecipient(message));
    return index;
  }

  private spelling(address: string): number {
    let number = this.spellings.get(address);
    if (number === undefined) {
      number = this.spellings.size;
      this.spellings.set(address, number);
    }
    return number;
  }

  /** The spelling of the message's one recipient; NO_RECIPIENT or MANY_RECIPIENTS otherwise. */
  private soleRecipient(message: MailMessage): number {
    const to = message.toAddresses ?? NO_ADDRESSES;
    if (to.length === 1) return this.spelling(to[0]);
    return to.length ? MANY_RECIPIENTS : NO_RECIPIENT;
  }

  /** Along a chain of groups with one subject, the one between the message's people. */
  private withPeople(index: number, message: MailMessage): number {
    if (index === NONE) return NONE;
    const from = this.spelling(message.fromAddress);
    const to = this.soleRecipient(message);
    let people: string | undefined;
    for (; index !== NONE; index = this.sameSubject[index]) {
      if (this.spelledAlike(index, message, from, to)) return index;
      people ??= threadParticipantsKey(message);
      if (people === this.people[index]) return index;
    }
    return NONE;
  }

  /** `samePeopleAsSpelled` against the group's first message; by numbers when each has one recipient. */
  private spelledAlike(index: number, message: MailMessage, from: number, to: number): boolean {
    const firstTo = this.firstTo[index];
    if (to === MANY_RECIPIENTS || firstTo === MANY_RECIPIENTS) return samePeopleAsSpelled(message, this.firsts[index]);
    const firstFrom = this.firstFrom[index];
    if (from === firstFrom) return to === firstTo;
    // A reply between two people: sender and recipient change places.
    return to !== NO_RECIPIENT && from === firstTo && to === firstFrom;
  }
}

/** Rows for a list that is already newest first (the list's own order is kept for ties). */
export function groupConversations(newestFirst: readonly MailMessage[], options: GroupingOptions): MailThread[] {
  const inDrafts = options.folder === 'drafts';
  if (!options.threading) {
    return newestFirst.map((message) => buildThread(message._id, [message], inDrafts));
  }
  const groups = new ConversationGroups(newestFirst.length);
  // Indexed loops here and below: they run once a call over the whole folder, often before the
  // engine has optimised them, when a for-of would make an iterator result per message.
  for (let index = 0; index < newestFirst.length; index += 1) groups.add(newestFirst[index]);
  const members = groups.members(newestFirst);
  const promoted =
    options.folder === 'inbox' && !options.searching && options.companions?.length
      ? joinCompanions(groups, members, options.companions)
      : new Set<number>();
  const rows = members.map((group, index) => buildThread(groups.key(index), group, inDrafts));
  // Rows follow their newest message already, unless a companion became a row's newest.
  return promoted.size ? moveUpPromotedRows(rows, promoted) : rows;
}

/**
 * Whether a stored time is written as the service writes it: UTC to the millisecond, in 24
 * characters. Two such texts order as their times do, so they compare without parsing.
 */
function isServiceTime(text: string): boolean {
  return (
    text.length === 24 &&
    text.charCodeAt(23) === 90 && // Z
    text.charCodeAt(10) === 84 && // T
    text.charCodeAt(4) === 45 &&
    text.charCodeAt(7) === 45 &&
    text.charCodeAt(13) === 58 &&
    text.charCodeAt(16) === 58 &&
    text.charCodeAt(19) === 46
  );
}

/** Below zero when `a` is the earlier time, as `time` would order them. */
function compareTimes(a: string, b: string): number {
  if (isServiceTime(a) && isServiceTime(b)) return a < b ? -1 : a > b ? 1 : 0;
  return parsedTime(a) - parsedTime(b);
}

/** The list's order: newest first, and of one time the greater id first. */
function compareNewestFirst(a: MailMessage, b: MailMessage): number {
  return compareTimes(b.receivedAt, a.receivedAt) || compareIds(b._id, a._id);
}

/**
 * Adds each companion to the listed conversation it belongs to, at its date. Answers the groups
 * whose newest message is now a companion.
 */
function joinCompanions(groups: ConversationGroups, members: MailMessage[][], companions: readonly MailMessage[]): Set<number> {
  const joining = new Map<number, MailMessage[]>();
  for (let at = 0; at < companions.length; at += 1) {
    const companion = companions[at];
    if (companion.isDraft) continue;
    const index = groups.indexOf(companion);
    if (index === NONE) continue;
    const waiting = joining.get(index);
    if (waiting) waiting.push(companion);
    else joining.set(index, [companion]);
  }
  const promoted = new Set<number>();
  for (const [groupIndex, additions] of joining) {
    const group = members[groupIndex];
    for (const companion of additions) {
      // A message already in its conversation (listed, or a repeated companion) joins once.
      if (group.some((member) => member._id === companion._id)) continue;
      let index = 0;
      while (index < group.length && compareNewestFirst(companion, group[index]) > 0) index += 1;
      group.splice(index, 0, companion);
      if (index === 0) promoted.add(groupIndex);
    }
  }
  return promoted;
}

/**
 * Rows in newest-first order again after some rows gained a newer message: the others keep their
 * order, and each promoted row (given by its index) moves up to its place.
 */
function moveUpPromotedRows(rows: MailThread[], promoted: Set<number>): MailThread[] {
  const moving: MailThread[] = [];
  const staying: MailThread[] = [];
  rows.forEach((row, index) => (promoted.has(index) ? moving : staying).push(row));
  moving.sort((a, b) => compareNewestFirst(a.latest, b.latest));
  const merged = new Array<MailThread>(rows.length);
  let filled = 0;
  let next = 0;
  for (const row of moving) {
    const staysAhead = (index: number) => compareNewestFirst(staying[index].latest, row.latest) <= 0;
    // The first staying row that sorts after this one: the moving rows are in order, so it lies
    // a little past the last one's. Gallop to a row that does not stay ahead, then halve.
    let low = next;
    let high = next;
    for (let step = 1; high < staying.length && staysAhead(high); step *= 2) {
      low = high + 1;
      high += step;
    }
    high = Math.min(high, staying.length);
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (staysAhead(middle)) low = middle + 1;
      else high = middle;
    }
    while (next < low) merged[filled++] = staying[next++];
    merged[filled++] = row;
  }
  while (next < staying.length) merged[filled++] = staying[next++];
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
