// What a fetched folder page changes in the offline copy of that folder.
import { hasMappedDateOnly, type MailMessage } from '@/data/offline';

function timeOf(message: MailMessage): number {
  return Date.parse(message.receivedAt);
}

/**
 * Cached records the service no longer has. A page in newest-first order holds every message
 * dated between its oldest and its newest one (page 1: everything newer than its oldest), so
 * a cached record dated strictly inside that range and missing from the page is gone at the
 * service. A page in any other order says nothing about what lies between its messages, so it
 * deletes nothing: deleting by position would erase mail that is merely on another page.
 */
export function staleCachedIds(cached: readonly MailMessage[], page: readonly MailMessage[], pageNumber: number): string[] {
  const times = page
    .filter((message) => !hasMappedDateOnly(message))
    .map(timeOf)
    .filter((time) => Number.isFinite(time));
  if (times.length === 0) return [];
  for (let i = 1; i < times.length; i += 1) {
    if ((times[i] as number) > (times[i - 1] as number)) return [];
  }
  const newest = times[0] as number;
  const oldest = times[times.length - 1] as number;
  const onPage = new Set(page.map((message) => message._id));
  return cached
    .filter((record) => !onPage.has(record._id))
    .filter((record) => {
      const time = timeOf(record);
      return Number.isFinite(time) && time > oldest && (pageNumber <= 1 || time < newest);
    })
    .map((record) => record._id);
}

/**
 * A message the service sends without a date keeps the time it was first seen instead of
 * jumping to "now" at every load (which would also float it to the top of the list).
 */
export function keepFirstSeenDates(page: readonly MailMessage[], cached: readonly MailMessage[]): void {
  const byId = new Map(cached.map((record) => [record._id, record]));
  for (const message of page) {
    if (!hasMappedDateOnly(message)) continue;
    const known = byId.get(message._id);
    if (!known?.receivedAt) continue;
    message.receivedAt = known.receivedAt;
    message.createdAt = known.createdAt || known.receivedAt;
  }
}

/** Newest first; a record without a readable date counts as time 0. */
export function newestFirst<T extends MailMessage>(messages: T[]): T[] {
  const time = (message: MailMessage) => {
    const value = timeOf(message);
    return Number.isFinite(value) ? value : 0;
  };
  return messages.sort((a, b) => time(b) - time(a));
}
