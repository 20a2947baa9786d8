// A small client for the service's own tests: JSON calls with an optional bearer token.
import { DEMO_ACCOUNTS } from './fixture';
import { startService, type MailServiceConfig, type MailService } from './service';

export interface Reply<T = Record<string, unknown>> {
  status: number;
  headers: Headers;
  body: { success: boolean; data?: T; message?: string; error?: { message: string; details?: Record<string, unknown> } } & Record<string, unknown>;
}

export class TestClient {
  constructor(readonly service: MailService) {}

  get origin(): string {
    return this.service.origin;
  }

  async call<T = Record<string, unknown>>(method: string, path: string, opts: { body?: unknown; token?: string; headers?: Record<string, string> } = {}): Promise<Reply<T>> {
    const headers: Record<string, string> = { ...opts.headers };
    if (opts.token) headers.Authorization = `Bearer ${opts.token}`;
    let body: BodyInit | undefined;
    if (opts.body instanceof FormData) body = opts.body;
    else if (opts.body !== undefined) {
      headers['Content-Type'] = 'application/json';
      body = JSON.stringify(opts.body);
    }
    const res = await fetch(this.origin + path, { method, headers, body });
    const text = await res.text();
    return { status: res.status, headers: res.headers, body: text ? JSON.parse(text) : {} };
  }

  async login(index = 0): Promise<{ token: string; mailboxId: string }> {
    const acc = DEMO_ACCOUNTS[index];
    const r = await this.call<{ token: string; mailbox: { _id: string } }>('POST', '/api/mail/auth/login', { body: { email: acc.email, password: acc.password } });
    if (r.status !== 200) throw new Error(`login failed: ${r.status}`);
    return { token: r.body.data!.token, mailboxId: r.body.data!.mailbox._id };
  }
}

export async function startTestService(config: MailServiceConfig = {}): Promise<TestClient> {
  return new TestClient(await startService({ quiet: true, ...config }));
}
