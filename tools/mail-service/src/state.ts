// Everything the service holds: accounts, mailboxes, stored files and confidential links.
import { randomBytes } from 'node:crypto';
import { IdempotencyStore } from './idempotency';
import type { Mailbox } from './mailbox';
import type { ConfidentialMessage, StoredBlob, User } from './model';

export interface ServiceOptions {
  /** Milliseconds since the epoch; tests move it forward. */
  now: () => number;
  /** Seconds a token stays valid. */
  tokenTtlSeconds: number;
  /** The send reply names its hold `holdForSeconds` instead of `undoSeconds`. */
  holdField: 'undoSeconds' | 'holdForSeconds';
  /** Exports up to this size carry a Content-Length; larger ones stream chunked. */
  mboxLengthLimitBytes: number;
  /** Origin of the web client, used in confidential links. */
  webOrigin: string;
  aiEnabled: boolean;
}

export class ServiceState {
  readonly users = new Map<string, User>();
  readonly mailboxes = new Map<string, Mailbox>();
  readonly blobs = new Map<string, StoredBlob>();
  readonly confidential = new Map<string, ConfidentialMessage>();
  readonly failedLogins = new Map<string, number[]>();
  /** Answers of keyed requests, for replays (cleared with the rest on a reset). */
  readonly idempotency = new IdempotencyStore();
  aiUsed = 0;
  /** When the current AI request window began (service clock); the count starts afresh after it. */
  aiWindowStart = 0;
  private counter = 0;

  userByEmail(email: string): User | undefined {
    const wanted = email.trim().toLowerCase();
    for (const u of this.users.values()) if (u.email === wanted) return u;
    return undefined;
  }

  /** A unique id; a counter keeps the fixture the same on every start. */
  newId(prefix: string): string {
    this.counter += 1;
    return `${prefix}${this.counter.toString(36).padStart(6, '0')}`;
  }

  newSecret(): string {
    return randomBytes(18).toString('base64url');
  }
}
