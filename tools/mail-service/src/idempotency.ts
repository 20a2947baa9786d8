// Keys clients give their changes (the `Idempotency-Key` header): the same key with the same
// request within a day gets the first request's answer again instead of being carried out twice,
// so a retry after a lost answer makes nothing twice.
import { createHash } from 'node:crypto';

export const IDEMPOTENCY_HEADER = 'idempotency-key';
export const KEY_LIFETIME_MS = 24 * 3600 * 1000;
const MAX_KEY_LENGTH = 255;

export interface StoredAnswer {
  status: number;
  contentType: string;
  body: string;
}

interface Remembered {
  fingerprint: string;
  at: number;
  /** Absent while the first request is still being carried out. */
  answer?: StoredAnswer;
}

export type KeyCheck =
  | { kind: 'first' }
  | { kind: 'replay'; answer: StoredAnswer }
  | { kind: 'busy' }
  | { kind: 'other-request' }
  | { kind: 'bad-key' };

/** What makes two requests "the same": verb, path with query, and the body's bytes. */
export function requestFingerprint(method: string, pathWithQuery: string, body: Buffer): string {
  return createHash('sha256').update(`${method} ${pathWithQuery}\n`).update(body).digest('hex');
}

export class IdempotencyStore {
  private entries = new Map<string, Remembered>();

  /** Looks the key up for this caller; a key seen for the first time is taken until `finish`. */
  begin(caller: string, key: string, fingerprint: string, now: number): KeyCheck {
    if (key.length === 0 || key.length > MAX_KEY_LENGTH) return { kind: 'bad-key' };
    this.forgetOlderThan(now - KEY_LIFETIME_MS);
    const id = `${caller}\n${key}`;
    const seen = this.entries.get(id);
    if (!seen) {
      this.entries.set(id, { fingerprint, at: now });
      return { kind: 'first' };
    }
    if (seen.fingerprint !== fingerprint) return { kind: 'other-request' };
    return seen.answer ? { kind: 'replay', answer: seen.answer } : { kind: 'busy' };
  }

  /**
   * Keeps a successful answer for replays. A failure is not kept: nothing was made, so the key
   * is free again and a retry is carried out afresh.
   */
  finish(caller: string, key: string, answer: StoredAnswer | null): void {
    const id = `${caller}\n${key}`;
    const seen = this.entries.get(id);
    if (!seen || seen.answer) return;
    if (answer && answer.status >= 200 && answer.status < 300) seen.answer = answer;
    else this.entries.delete(id);
  }

  private forgetOlderThan(cutoff: number): void {
    for (const [id, entry] of this.entries) if (entry.at < cutoff) this.entries.delete(id);
  }
}
