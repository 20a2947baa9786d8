// Arriving mail: blocked senders go to Junk, then the mailbox's rules apply.
import type { Mailbox } from './mailbox';
import { buildMessage, newUid } from './messages';
import type { FilterRule, StoredMessage } from './model';
import type { ServiceState } from './state';

type Condition = { field?: string; operator?: string; value?: string };
type Action = { type?: string; value?: string };

function fieldText(msg: StoredMessage, field: string): string {
  switch (field) {
    case 'from': return `${msg.fromName} ${msg.from}`;
    case 'to': return [...msg.to, ...msg.cc].join(' ');
    case 'subject': return msg.subject;
    case 'body': return msg.text;
    default: return '';
  }
}

function conditionHolds(msg: StoredMessage, c: Condition): boolean {
  if (c.field === 'has_attachment') return msg.attachments.length > 0;
  const hay = fieldText(msg, c.field ?? '').toLowerCase();
  const needle = (c.value ?? '').toLowerCase();
  switch (c.operator) {
    case 'contains': return hay.includes(needle);
    case 'not_contains': return !hay.includes(needle);
    case 'equals': return hay.trim() === needle;
    case 'starts_with': return hay.startsWith(needle);
    case 'ends_with': return hay.endsWith(needle);
    default: return false;
  }
}

/** Both rule shapes as conditions and actions. */
function normalizeRule(rule: FilterRule): { conditions: Condition[]; actions: Action[] } {
  if (Array.isArray(rule.conditions)) {
    return { conditions: rule.conditions as Condition[], actions: Array.isArray(rule.actions) ? (rule.actions as Action[]) : [] };
  }
  return {
    conditions: [{ field: String(rule.field ?? ''), operator: String(rule.operator ?? ''), value: String(rule.value ?? '') }],
    actions: [{ type: String(rule.action ?? ''), value: String(rule.actionValue ?? '') }],
  };
}

function isBlocked(mb: Mailbox, sender: string): boolean {
  const address = sender.toLowerCase();
  const domain = address.split('@')[1] ?? '';
  return mb.blocks.some((b) => (b.blockType === 'email' ? b.value.toLowerCase() === address : b.value.toLowerCase() === domain));
}

/** Files a copy of the message in the mailbox as newly arrived mail; null when a rule deleted it. */
export function deliver(state: ServiceState, mb: Mailbox, source: StoredMessage, now: number): StoredMessage | null {
  const msg = buildMessage({
    ...source,
    uid: newUid(state.newId('m'), now),
    folder: 'INBOX',
    bcc: [],
    date: now,
    seen: false,
    flagged: false,
    labelSlugs: [],
    isDraft: false,
    trashedAt: undefined,
    snoozedUntil: undefined,
  });
  if (isBlocked(mb, msg.from)) {
    msg.folder = 'Junk';
    mb.add(msg);
    return msg;
  }
  for (const rule of mb.filters) {
    const { conditions, actions } = normalizeRule(rule);
    if (conditions.length === 0 || !conditions.every((c) => conditionHolds(msg, c))) continue;
    for (const a of actions) {
      if (a.type === 'delete') return null;
      if (a.type === 'mark_read') msg.seen = true;
      if (a.type === 'star') msg.flagged = true;
      if (a.type === 'label' && a.value && !msg.labelSlugs.includes(a.value)) msg.labelSlugs.push(a.value);
      if (a.type === 'move' && a.value) msg.folder = mb.findFolder(a.value)?.name ?? msg.folder;
    }
  }
  mb.add(msg);
  return msg;
}

/** Hands a sent message to every recipient that has a mailbox here. */
export function deliverLocally(state: ServiceState, sent: StoredMessage, now: number): void {
  const recipients = new Set([...sent.to, ...sent.cc, ...sent.bcc].map((a) => a.toLowerCase()));
  for (const mb of state.mailboxes.values()) {
    if (recipients.has(mb.address.toLowerCase())) deliver(state, mb, sent, now);
  }
}
