// One service request per message, one after another: what the page's actions on several
// messages share. A failure is logged and the rest go on (or, when asked, stop there); the
// answer says which went through, which failed and the first failure, for the toast. The
// messages count as pending until the last answer is in.
import { markPending, messageKey } from '@/mail/pending';

export interface StepOutcome<T> {
  done: T[];
  failed: T[];
  /** The first failure, undefined when none failed. */
  firstError: unknown;
}

export interface StepOptions<T> {
  /** Logged with the item's name and the failure. */
  logText: string;
  /** The item as the console names it; a message id, or a target's id, by default. */
  nameOf?(item: T): string;
  /** The items after a failure are neither done nor failed. */
  stopAtFirstFailure?: boolean;
  onFailure?(item: T, failure: unknown): void;
  /** After each item, with how many have been handled so far. */
  onProgress?(handled: number): void;
}

function messageIdOf(item: unknown): string {
  return typeof item === 'string' ? item : String((item as { id?: unknown } | null)?.id ?? '');
}

function defaultName(item: unknown): string {
  if (typeof item === 'string') return item;
  const id = (item as { id?: unknown } | null)?.id;
  return typeof id === 'string' ? id : String(item);
}

export async function forEachMessage<T>(
  items: readonly T[],
  step: (item: T) => Promise<unknown>,
  options: StepOptions<T>,
): Promise<StepOutcome<T>> {
  const outcome: StepOutcome<T> = { done: [], failed: [], firstError: undefined };
  const release = markPending(items.map((item) => messageKey(messageIdOf(item))));
  try {
    for (const item of items) {
      try {
        await step(item);
        outcome.done.push(item);
      } catch (failure) {
        console.error(options.logText, (options.nameOf ?? defaultName)(item), failure);
        if (outcome.failed.length === 0) outcome.firstError = failure;
        outcome.failed.push(item);
        options.onFailure?.(item, failure);
      }
      options.onProgress?.(outcome.done.length + outcome.failed.length);
      if (options.stopAtFirstFailure && outcome.failed.length > 0) break;
    }
  } finally {
    release();
  }
  return outcome;
}
