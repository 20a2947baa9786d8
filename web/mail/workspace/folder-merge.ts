// A reload of a folder's first page laid over what the page already holds: new mail joins,
// mail gone from the first page's span leaves, rows loaded further down with "load more" stay,
// and what only this client knows of a message (its fetched body, its chosen star) is kept.
import type { MailMessage } from '@/data/offline';

function time(message: MailMessage): number {
  const value = Date.parse(message.receivedAt);
  return Number.isFinite(value) ? value : 0;
}

/** The fields a folder page does not carry: kept from the copy already held. */
function withLocalFields(fresh: MailMessage, held: MailMessage | undefined): MailMessage {
  if (!held) return fresh;
  const merged = { ...fresh };
  if (held.bodyHtml !== undefined && merged.bodyHtml === undefined) merged.bodyHtml = held.bodyHtml;
  if (held.bodyText !== undefined && merged.bodyText === undefined) merged.bodyText = held.bodyText;
  if (held.attachments !== undefined && merged.attachments === undefined) merged.attachments = held.attachments;
  if (held.starVariant && merged.isStarred && !merged.starVariant) merged.starVariant = held.starVariant;
  return merged;
}

/**
 * `fresh` is the service's first page, newest first; `complete` says it holds the whole folder.
 * Held messages older than the page's oldest one lie beyond it and stay; the rest are what the
 * page says.
 */
export function mergeFirstPage(held: readonly MailMessage[], fresh: readonly MailMessage[], complete: boolean): MailMessage[] {
  const byId = new Map(held.map((message) => [message._id, message]));
  const page = fresh.map((message) => withLocalFields(message, byId.get(message._id)));
  if (complete || fresh.length === 0) return page;
  const onPage = new Set(fresh.map((message) => message._id));
  const oldest = Math.min(...fresh.map(time));
  const beyond = held.filter((message) => !onPage.has(message._id) && time(message) < oldest);
  return [...page, ...beyond];
}
