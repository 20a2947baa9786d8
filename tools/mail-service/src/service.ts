// The development mail service: an HTTP server on loopback speaking the mail API.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { Ctx } from './context';
import { FaultPlan, RequestLog, type FaultSpec } from './faults';
import { seedState } from './fixture';
import { HttpError, MAX_JSON_BYTES, readBody, sendError } from './http';
import { IDEMPOTENCY_HEADER, requestFingerprint, type StoredAnswer } from './idempotency';
import { Router } from './router';
import { registerAuth } from './routes/auth';
import { registerControl } from './routes/control';
import { registerFolders } from './routes/folders';
import { registerMessages } from './routes/messages';
import { registerPeople } from './routes/people';
import { registerRules } from './routes/rules';
import { registerSending } from './routes/sending';
import { registerSettings } from './routes/settings';
import { registerTransfer } from './routes/transfer';
import { ServiceState, type ServiceOptions } from './state';
import { TokenSigner } from './tokens';

export interface MailServiceConfig {
  port?: number;
  host?: string;
  seed?: number;
  /** Messages in the demo mailbox. */
  size?: number;
  /** Every demo message in the inbox (benchmarks); the default for sizes above 5,000. */
  bulkInbox?: boolean;
  options?: Partial<ServiceOptions>;
  /** Origins besides loopback and the desktop shell that may call the API from a browser. */
  allowedOrigins?: string[];
  quiet?: boolean;
}

export const DEFAULT_SEED = 20260302;
export const DEFAULT_SIZE = 320;
const DESKTOP_ORIGIN = 'velmora://localhost';
const GATEWAY_TIMEOUT_PAGE = '<!DOCTYPE html><html><head><title>504 Gateway Timeout</title></head><body><h1>Gateway Timeout</h1></body></html>';
const ALLOWED_METHODS = 'GET, POST, PUT, PATCH, DELETE, OPTIONS';
const ALLOWED_HEADERS = 'Authorization, Content-Type, X-CSRF-Token, Accept-Language, Idempotency-Key';

export class MailService {
  state!: ServiceState;
  readonly options: ServiceOptions;
  readonly faults = new FaultPlan();
  readonly log = new RequestLog();
  readonly tokens = new TokenSigner();
  /** Added to the real clock; tests move time forward through it. */
  clockOffsetMs = 0;
  private readonly router = new Router<Ctx>();
  private server: Server | null = null;
  private heldReplies: (() => void)[] = [];
  /** Answers a hold fault keeps back until the control interface releases them. */
  private heldAnswers: (() => void)[] = [];
  /** Injected delays still running; stopping the service ends them. */
  private pendingDelays = new Set<() => void>();
  // Counts resets: a request delayed over one belongs to the state before it.
  private generation = 0;
  private seed: number;
  private size: number;

  constructor(private readonly config: MailServiceConfig = {}) {
    this.seed = config.seed ?? DEFAULT_SEED;
    this.size = config.size ?? DEFAULT_SIZE;
    this.options = {
      now: () => Date.now() + this.clockOffsetMs,
      tokenTtlSeconds: 24 * 3600,
      holdField: 'undoSeconds',
      mboxLengthLimitBytes: 4 * 1024 * 1024,
      webOrigin: 'http://127.0.0.1:5173',
      aiEnabled: true,
      ...config.options,
    };
    this.reset();
    for (const register of [registerAuth, registerMessages, registerFolders, registerSending, registerPeople, registerRules, registerSettings, registerTransfer]) {
      register(this.router);
    }
    registerControl(this.router, this);
  }

  /** Back to the seeded start state; tokens already issued stay valid. */
  reset(opts: { seed?: number; size?: number } = {}): void {
    if (opts.seed !== undefined) this.seed = opts.seed;
    if (opts.size !== undefined) this.size = opts.size;
    this.state = new ServiceState();
    seedState(this.state, { seed: this.seed, size: this.size, bulkInbox: this.config.bulkInbox });
    this.faults.clear();
    this.clockOffsetMs = 0;
    this.releaseHeld();
    this.releaseAnswers();
    // A request still delayed was made against the state just dropped: it ends now as a lost
    // connection, instead of running later against the new state (and counting among its delays).
    this.generation++;
    this.endDelays();
  }

  get origin(): string {
    const addr = this.server?.address() as AddressInfo | null;
    if (!addr) throw new Error('The mail service is not listening');
    return `http://${addr.family === 'IPv6' ? `[${addr.address}]` : addr.address}:${addr.port}`;
  }

  async listen(): Promise<string> {
    const server = createServer((req, res) => void this.handle(req, res));
    this.server = server;
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(this.config.port ?? 0, this.config.host ?? '127.0.0.1', () => {
        server.off('error', reject);
        resolve();
      });
    });
    return this.origin;
  }

  async close(): Promise<void> {
    this.releaseHeld();
    this.releaseAnswers();
    this.endDelays();
    const server = this.server;
    this.server = null;
    if (!server) return;
    server.closeAllConnections();
    await new Promise<void>((resolve) => server.close(() => resolve()));
  }

  addFault(fault: FaultSpec): void {
    this.faults.add(fault);
  }

  /** Sends every answer a hold fault keeps back, and every failure held until released; answers how many went. */
  releaseAnswers(): number {
    const held = this.heldAnswers;
    this.heldAnswers = [];
    for (const release of held) release();
    return held.length;
  }

  /** Ends every injected wait still running at once, as if its time had passed; answers how many. */
  endDelays(): number {
    const running = [...this.pendingDelays];
    for (const end of running) end();
    return running.length;
  }

  private releaseHeld(): void {
    const held = this.heldReplies;
    this.heldReplies = [];
    for (const release of held) release();
  }

  private cors(req: IncomingMessage, res: ServerResponse): void {
    const origin = req.headers.origin;
    if (!origin || !this.originAllowed(origin)) return;
    res.setHeader('Access-Control-Allow-Origin', origin);
    res.setHeader('Access-Control-Allow-Credentials', 'true');
    res.setHeader('Access-Control-Expose-Headers', 'Content-Disposition, Content-Length, Content-Type');
    res.setHeader('Vary', 'Origin');
  }

  private originAllowed(origin: string): boolean {
    if (origin === DESKTOP_ORIGIN || this.config.allowedOrigins?.includes(origin)) return true;
    try {
      const url = new URL(origin);
      return (url.protocol === 'http:' || url.protocol === 'https:') && ['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname);
    } catch {
      return false;
    }
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? '/', 'http://service.local');
    const method = (req.method ?? 'GET').toUpperCase();
    this.cors(req, res);
    if (method === 'OPTIONS') {
      // Preflight: allow the verbs and headers the client sends.
      res.writeHead(204, {
        'Access-Control-Allow-Methods': ALLOWED_METHODS,
        'Access-Control-Allow-Headers': ALLOWED_HEADERS,
        'Access-Control-Max-Age': '600',
      });
      res.end();
      return;
    }
    const isControl = url.pathname.startsWith('/__control/');
    const entry = isControl ? null : this.log.start({
      at: new Date(this.options.now()).toISOString(), method, path: url.pathname,
      query: Object.fromEntries(url.searchParams), ...(req.headers.origin ? { origin: req.headers.origin } : {}),
    });
    res.on('finish', () => {
      if (entry) entry.status = res.statusCode;
    });
    try {
      if (isControl && !isLoopback(req)) throw new HttpError(403, 'The control interface answers on loopback only');
      if (!isControl && url.pathname.startsWith('/api/mail-app/updates/')) {
        // No desktop update is published by the development service.
        res.writeHead(204);
        res.end();
        return;
      }
      if (!isControl && !url.pathname.startsWith('/api/mail')) throw new HttpError(404, 'Not found');
      const fault = entry ? this.faults.take(method, url.pathname) : null;
      if (fault && entry) {
        entry.fault = fault.kind;
        const generation = this.generation;
        if (await this.applyFault(fault, req, res)) return;
        if (generation !== this.generation) {
          req.socket.destroy();
          return;
        }
      }
      const found = this.router.match(method, url.pathname);
      if ('allowed' in found) {
        if (found.allowed.length) {
          res.setHeader('Allow', found.allowed.join(', '));
          throw new HttpError(405, 'Method not allowed');
        }
        throw new HttpError(404, 'Not found');
      }
      const keyed = isControl ? { answered: false } : await this.keyedRequest(req, res, method, url);
      if (keyed.answered) return;
      const ctx = new Ctx(req, res, url.searchParams, this.state, this.options, this.tokens, entry ?? { seq: 0, at: '', method, path: url.pathname, query: {} }, keyed.body);
      ctx.params = found.params;
      await found.handler(ctx);
    } catch (err) {
      if (res.headersSent) {
        res.destroy();
      } else if (err instanceof HttpError) {
        sendError(res, err);
      } else {
        if (!this.config.quiet) console.error('[mail-service] handler failed:', err);
        sendError(res, new HttpError(500, 'Internal server error'));
      }
    } finally {
      if (entry) entry.ended = true;
      if (!isControl && !heldOutOfOrder(entry)) this.releaseHeld();
    }
  }

  /** Waits, cut short when the service stops. */
  private wait(ms: number): Promise<void> {
    return new Promise<void>((resolve) => {
      const end = () => {
        clearTimeout(timer);
        this.pendingDelays.delete(end);
        resolve();
      };
      const timer = setTimeout(end, Math.max(0, ms));
      this.pendingDelays.add(end);
    });
  }

  /** Lets the handler finish its work but sends what it answered only `ms` later. */
  private holdAnswer(res: ServerResponse, ms: number): void {
    const end = res.end.bind(res) as (...args: unknown[]) => ServerResponse;
    res.end = ((...args: unknown[]) => {
      void this.wait(ms).then(() => {
        if (!res.destroyed) end(...args);
      });
      return res;
    }) as ServerResponse['end'];
  }

  /** Lets the handler finish its work but sends what it answered only when the test releases it. */
  private holdUntilReleased(res: ServerResponse): void {
    const end = res.end.bind(res) as (...args: unknown[]) => ServerResponse;
    res.end = ((...args: unknown[]) => {
      this.heldAnswers.push(() => {
        if (!res.destroyed) end(...args);
      });
      return res;
    }) as ServerResponse['end'];
  }

  /** Lets the handler finish its work, then drops the connection where its answer would go. */
  private loseAnswer(req: IncomingMessage, res: ServerResponse): void {
    res.end = (() => {
      req.socket.destroy();
      return res;
    }) as ServerResponse['end'];
  }

  /**
   * Carries the request out, but a gateway in front loses its answer and replies 504 with its own
   * page: the client learns nothing of what happened. (A dropped connection would not do here:
   * browsers resend a request whose reused connection closed before any answer.)
   */
  private loseAnswerAtGateway(res: ServerResponse): void {
    const writeHead = res.writeHead.bind(res) as (status: number, headers: Record<string, string | number>) => ServerResponse;
    const end = res.end.bind(res) as (chunk: string) => ServerResponse;
    // The service's own status is kept for what it remembers of the request; its answer never leaves.
    res.writeHead = ((status: number) => {
      res.statusCode = status;
      return res;
    }) as ServerResponse['writeHead'];
    res.write = (() => true) as ServerResponse['write'];
    res.end = (() => {
      writeHead(504, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(GATEWAY_TIMEOUT_PAGE) });
      return end(GATEWAY_TIMEOUT_PAGE);
    }) as ServerResponse['end'];
  }

  /**
   * A change sent with an `Idempotency-Key`: its first request is carried out and a successful
   * answer kept; the same key with the same request within a day gets that answer again; the key
   * with another request is refused. Multipart uploads and requests without a valid token are
   * handled as if unkeyed (the handler refuses the latter).
   */
  private async keyedRequest(req: IncomingMessage, res: ServerResponse, method: string, url: URL): Promise<{ answered: boolean; body?: Buffer }> {
    const header = req.headers[IDEMPOTENCY_HEADER];
    const key = Array.isArray(header) ? header[0] : header;
    if (key === undefined || method === 'GET' || /^multipart\//i.test(req.headers['content-type'] ?? '')) return { answered: false };
    const caller = this.callerOf(req);
    if (!caller) return { answered: false };
    const body = await readBody(req, MAX_JSON_BYTES);
    const store = this.state.idempotency;
    const check = store.begin(caller, key, requestFingerprint(method, url.pathname + url.search, body), this.options.now());
    switch (check.kind) {
      case 'bad-key':
        throw new HttpError(400, 'Idempotency-Key must be 1 to 255 characters');
      case 'other-request':
        throw new HttpError(422, 'This Idempotency-Key was already used for a different request', { field: 'Idempotency-Key' });
      case 'busy':
        throw new HttpError(409, 'A request with this Idempotency-Key is still being carried out');
      case 'replay':
        res.writeHead(check.answer.status, {
          'Content-Type': check.answer.contentType,
          'Content-Length': Buffer.byteLength(check.answer.body),
          'Idempotent-Replayed': 'true',
        });
        res.end(check.answer.body);
        return { answered: true };
      case 'first':
        break;
    }
    const end = res.end.bind(res) as (...args: unknown[]) => ServerResponse;
    res.end = ((...args: unknown[]) => {
      const chunk = args[0];
      const answer: StoredAnswer | null = typeof chunk === 'string' || Buffer.isBuffer(chunk)
        ? { status: res.statusCode, contentType: String(res.getHeader('content-type') ?? 'application/json; charset=utf-8'), body: chunk.toString() }
        : null;
      store.finish(caller, key, answer);
      return end(...args);
    }) as ServerResponse['end'];
    // A handler that broke off without answering made nothing it could replay.
    res.on('close', () => store.finish(caller, key, null));
    return { answered: false, body };
  }

  /** The user of a valid bearer token, without refusing: keys belong to the user who sent them. */
  private callerOf(req: IncomingMessage): string | null {
    const m = /^Bearer\s+(\S+)$/i.exec(req.headers.authorization ?? '');
    if (!m) return null;
    const check = this.tokens.verify(m[1], this.options.now());
    return check.ok ? check.claims.userId : null;
  }

  /** Carries out a fault; true when the reply is finished and the request must not be handled. */
  private async applyFault(fault: FaultSpec, req: IncomingMessage, res: ServerResponse): Promise<boolean> {
    // A failure may take its time, as a slow service's does: the client sees it only after the delay.
    const failsLater = fault.kind !== 'delay' && fault.kind !== 'out-of-order' && fault.kind !== 'late' && fault.kind !== 'hold' && fault.kind !== 'lost';
    if (failsLater && fault.untilReleased) await new Promise<void>((resolve) => this.heldAnswers.push(resolve));
    else if (failsLater && fault.delayMs) await this.wait(fault.delayMs);
    switch (fault.kind) {
      case 'late':
        // The request is carried out now; only its answer is held back, as on a slow way home.
        this.holdAnswer(res, fault.delayMs ?? 1000);
        return false;
      case 'hold':
        this.holdUntilReleased(res);
        return false;
      case 'lost':
        this.loseAnswer(req, res);
        return false;
      case 'delay':
        await this.wait(fault.delayMs ?? 1000);
        return false;
      case 'gateway-lost':
        this.loseAnswerAtGateway(res);
        return false;
      case 'drop':
        req.socket.destroy();
        return true;
      case 'rate-limit':
        sendError(res, new HttpError(429, fault.message ?? 'Too many requests. Please try again later.'));
        return true;
      case 'refuse':
        // The service says no in its own words, as it would for a rule of its own.
        sendError(res, new HttpError(fault.status ?? 400, fault.message ?? 'Request refused'));
        return true;
      case 'token-expired':
        sendError(res, new HttpError(401, 'Token expired'));
        return true;
      case 'html-500': {
        const html = '<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head><body><h1>Internal Server Error</h1></body></html>';
        res.writeHead(500, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(html) });
        res.end(html);
        return true;
      }
      case 'out-of-order':
        // Handle it now but hold the reply back until a later request has been answered.
        await new Promise<void>((resolve) => {
          const timer = setTimeout(resolve, Math.max(0, fault.delayMs ?? 5000));
          this.heldReplies.push(() => {
            clearTimeout(timer);
            resolve();
          });
        });
        return false;
    }
  }
}

function heldOutOfOrder(entry: { fault?: string } | null): boolean {
  return entry?.fault === 'out-of-order';
}

function isLoopback(req: IncomingMessage): boolean {
  const a = req.socket.remoteAddress ?? '';
  return a === '127.0.0.1' || a === '::1' || a === '::ffff:127.0.0.1';
}

export async function startService(config: MailServiceConfig = {}): Promise<MailService> {
  const service = new MailService(config);
  await service.listen();
  return service;
}
