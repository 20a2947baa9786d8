// What every handler receives: the request, the service state and the checks of the bearer token.
import type { IncomingMessage, ServerResponse } from 'node:http';
import { maskSecrets, type RequestLogEntry } from './faults';
import { HttpError, parseJson, readJson, type JsonBody } from './http';
import type { Mailbox } from './mailbox';
import type { Delegate, User } from './model';
import type { RouteContext } from './router';
import type { ServiceOptions, ServiceState } from './state';
import { deliverDue } from './submissions';
import type { TokenSigner } from './tokens';

export class Ctx implements RouteContext {
  params: Record<string, string> = {};
  private user: User | null = null;

  constructor(
    readonly req: IncomingMessage,
    readonly res: ServerResponse,
    readonly query: URLSearchParams,
    readonly state: ServiceState,
    readonly opts: ServiceOptions,
    readonly tokens: TokenSigner,
    readonly log: RequestLogEntry,
    /** The body, when it had to be read before the handler (a keyed request). */
    private readonly preRead?: Buffer,
  ) {}

  get now(): number {
    return this.opts.now();
  }

  async json(): Promise<JsonBody> {
    const body = this.preRead ? parseJson(this.preRead) : await readJson(this.req);
    this.log.body = maskSecrets(body);
    return body;
  }

  /** The signed-in user of the bearer token; 401 "Invalid token" or "Token expired" otherwise. */
  auth(): User {
    if (this.user) return this.user;
    const header = this.req.headers.authorization ?? '';
    const m = /^Bearer\s+(\S+)$/i.exec(header);
    if (!m) throw new HttpError(401, 'Invalid token');
    const check = this.tokens.verify(m[1], this.now);
    if (!check.ok) throw new HttpError(401, check.reason);
    const user = this.state.users.get(check.claims.userId);
    if (!user) throw new HttpError(401, 'Invalid token');
    this.user = user;
    this.log.userId = user.id;
    return user;
  }

  /** Mailboxes the user may reach: the own one and those delegated to the user. */
  canReach(user: User, mb: Mailbox): boolean {
    if (mb.id === user.mailboxId) return true;
    return mb.delegates.some((d) => d.status === 'active' && d.delegateEmail === user.email);
  }

  /** The mailbox of the path, checked against the token; due work on it is done first. */
  mailbox(id = this.params.mailboxId): Mailbox {
    const user = this.auth();
    const mb = this.state.mailboxes.get(id);
    if (!mb || !this.canReach(user, mb)) throw new HttpError(403, 'You do not have access to this mailbox');
    mb.wake(this.now);
    deliverDue(this.state, mb, this.now);
    return mb;
  }

  /** A delegate acts on a mailbox only as far as the delegation's permissions go; the owner always may. */
  requirePermission(mb: Mailbox, permission: keyof Delegate['permissions'], refusal: string): void {
    const user = this.auth();
    if (user.mailboxId === mb.id) return;
    const d = mb.delegates.find((x) => x.status === 'active' && x.delegateEmail === user.email);
    if (!d?.permissions[permission]) throw new HttpError(403, refusal);
  }

  /** Every mailbox the user may reach, for resources addressed by their own id. */
  reachableMailboxes(): Mailbox[] {
    const user = this.auth();
    return [...this.state.mailboxes.values()].filter((mb) => this.canReach(user, mb));
  }
}
