// Changes on their way to the service, by what they change: a message (its id), a folder or a
// label of the sidebar. While one is pending, the place it shows marks it busy and takes no second
// change of it: a second press would send the same request again (or the opposite one) before the
// service has answered the first.
import { reactive } from 'vue';
import { archiveKey } from '@/data/archive/naming';

const pending = reactive(new Map<string, number>());

/** A message by the part of its id that a read-state rename keeps. */
export const messageKey = (id: string) => `message:${archiveKey(id)}`;
export const folderKey = (slug: string) => `folder:${slug}`;
export const labelKey = (slug: string) => `label:${slug}`;
/** A record of the settings (a rule, a blocked sender, an account, an alias) by its kind and id. */
export const recordKey = (kind: string, id: string) => `${kind}:${id}`;

export function isPending(key: string): boolean {
  return pending.has(key);
}

export function anyPending(keys: Iterable<string>): boolean {
  for (const key of keys) if (pending.has(key)) return true;
  return false;
}

/** Marks the keys pending until the answer is in; answers the release. */
export function markPending(keys: Iterable<string>): () => void {
  const marked = [...new Set(keys)];
  for (const key of marked) pending.set(key, (pending.get(key) ?? 0) + 1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    for (const key of marked) {
      const left = (pending.get(key) ?? 1) - 1;
      if (left > 0) pending.set(key, left);
      else pending.delete(key);
    }
  };
}

/** Runs a change with its keys marked pending for as long as it takes. */
export async function whilePending<T>(keys: Iterable<string>, run: () => Promise<T>): Promise<T> {
  const release = markPending(keys);
  try {
    return await run();
  } finally {
    release();
  }
}
