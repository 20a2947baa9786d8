// The key of one create the user asked for. The service carries a keyed request out once and
// answers its repeats with the first answer, so a retry after a lost answer (a time-out, a
// dropped connection) gets the record that was made instead of making a second one.
import { ApiError, failedOutcome } from './errors';
import { keyReusedText } from './request-texts';

export const IDEMPOTENCY_HEADER = 'Idempotency-Key';

/** A random UUID; `randomUUID` exists only in secure contexts, the random source everywhere. */
export function newRequestKey(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/**
 * A key derived from what is created (the mailbox and an invitation's UID): the same on every
 * page and device, so the record is made once however often it is asked for. Hashed, so any text
 * fits the header.
 */
export function derivedRequestKey(scope: string, ...parts: string[]): string {
  const text = parts.join('\u0000');
  let digest = '';
  for (let round = 1; round <= 4; round++) {
    let h = 0x811c9dc5 ^ Math.imul(round, 0x9e3779b9);
    for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
    h = Math.imul(h ^ (h >>> 15), 0x85ebca6b);
    digest += ((h ^ (h >>> 13)) >>> 0).toString(16).padStart(8, '0');
  }
  return `${scope}-${digest}`;
}

/**
 * Whether a failed attempt may still have made the record: no answer came, or the service is
 * still carrying out the first request under the key (409). The next attempt must reuse the key.
 */
function mayHaveBeenMade(failure: unknown): boolean {
  return failedOutcome(failure) === 'unknown' || (failure instanceof ApiError && failure.statusCode === 409);
}

/**
 * The service refused the key because it already carried out another request under it: the
 * values were changed after an attempt whose answer was lost, and that attempt may have made the
 * record as first sent. The key is dropped; the user is told to look before adding again.
 */
function isKeyReused(failure: unknown): failure is ApiError {
  return failure instanceof ApiError && failure.statusCode === 422 && failure.details?.field === IDEMPOTENCY_HEADER;
}

export class CreateKey {
  private pending: string | null = null;
  private sending = false;

  /** `fixed`: a key derived from what is created, so even a new page never creates it twice. */
  constructor(private readonly fixed?: string) {}

  /** An attempt is on its way, or its outcome is unknown: what the user typed is the only copy. */
  get unsettled(): boolean {
    return this.sending || this.pending !== null;
  }

  /** The last attempt's outcome is unknown; the next one resends its key. */
  get unconfirmed(): boolean {
    return !this.sending && this.pending !== null;
  }

  /**
   * Sends one attempt with the key: the unconfirmed attempt's key, else a new one. The key is
   * dropped once the service confirmed or refused; it stays while the outcome is unknown.
   */
  async run<T>(send: (key: string) => Promise<T>): Promise<T> {
    const key = this.pending ?? this.fixed ?? newRequestKey();
    this.pending = key;
    this.sending = true;
    try {
      const result = await send(key);
      this.pending = null;
      return result;
    } catch (failure) {
      if (!mayHaveBeenMade(failure)) this.pending = null;
      throw isKeyReused(failure) ? new ApiError(keyReusedText(), failure.statusCode, failure.details) : failure;
    } finally {
      this.sending = false;
    }
  }

  /** The user gave this create up (emptied or closed the form): the next create is another one. */
  forget(): void {
    if (!this.sending) this.pending = null;
  }
}
