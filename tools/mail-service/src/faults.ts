// Faults tests ask for, and the log of requests they can read back.

export type FaultKind = 'delay' | 'drop' | 'rate-limit' | 'token-expired' | 'html-500' | 'out-of-order' | 'refuse' | 'late' | 'hold' | 'lost' | 'gateway-lost';

export interface FaultSpec {
  kind: FaultKind;
  /** Only requests with this method (any when absent). */
  method?: string;
  /** Only requests whose path contains this text (any when absent). */
  path?: string;
  /** How many matching requests it hits; 1 when absent. */
  times?: number;
  /**
   * For delay: milliseconds before the request is handled; for drop, rate-limit, token-expired and
   * html-500: before the failure; for late: after the request was carried out, before its answer.
   * hold carries the request out and keeps its answer until the control interface releases it;
   * lost carries it out and then drops the connection instead of answering; for gateway-lost:
   * before the request is carried out (its answer is then replaced by a gateway's 504).
   */
  delayMs?: number;
  /**
   * For drop, rate-limit, token-expired, refuse and html-500: the failure waits until the control
   * interface releases it, instead of `delayMs`, so a test can act while the request is still out.
   */
  untilReleased?: boolean;
  /** For rate-limit and refuse: the reply's message. */
  message?: string;
  /** For refuse: the HTTP status of the failure (400 when absent). */
  status?: number;
}

interface ArmedFault extends FaultSpec {
  remaining: number;
}

export class FaultPlan {
  private faults: ArmedFault[] = [];

  add(fault: FaultSpec): void {
    const times = fault.times ?? 1;
    if (!Number.isInteger(times) || times < 1) throw new Error('times must be a positive integer');
    this.faults.push({ ...fault, remaining: times });
  }

  clear(): void {
    this.faults = [];
  }

  /** The fault this request meets, used up by one. */
  take(method: string, path: string): FaultSpec | null {
    const i = this.faults.findIndex((f) => (!f.method || f.method.toUpperCase() === method) && (!f.path || path.includes(f.path)));
    if (i < 0) return null;
    const f = this.faults[i];
    f.remaining -= 1;
    if (f.remaining === 0) this.faults.splice(i, 1);
    return f;
  }

  get pending(): FaultSpec[] {
    return this.faults.map(({ remaining, ...fault }) => ({ ...fault, times: remaining }));
  }
}

export interface RequestLogEntry {
  seq: number;
  at: string;
  method: string;
  path: string;
  query: Record<string, string>;
  origin?: string;
  userId?: string;
  /** JSON body with secrets (passwords, passcodes) masked. */
  body?: unknown;
  status?: number;
  /** The service is done with the request: answered, failed, or given up when the client went away. */
  ended?: boolean;
  fault?: FaultKind;
}

const SECRET_KEYS = new Set(['password', 'currentPassword', 'newPassword', 'passcode']);

export function maskSecrets(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(maskSecrets);
  if (value && typeof value === 'object') {
    return Object.fromEntries(
      Object.entries(value as Record<string, unknown>).map(([k, v]) => [k, SECRET_KEYS.has(k) && v ? '***' : maskSecrets(v)]),
    );
  }
  return value;
}

export class RequestLog {
  private entries: RequestLogEntry[] = [];
  private seq = 0;

  constructor(private readonly limit = 5000) {}

  start(entry: Omit<RequestLogEntry, 'seq'>): RequestLogEntry {
    const e = { seq: ++this.seq, ...entry };
    this.entries.push(e);
    if (this.entries.length > this.limit) this.entries.shift();
    return e;
  }

  list(): RequestLogEntry[] {
    return this.entries.slice();
  }

  clear(): void {
    this.entries = [];
  }
}
