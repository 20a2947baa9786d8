// A scripted stand-in for fetch in unit tests: records each request and answers from a queue.
import { vi } from 'vitest';

export interface RecordedRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: BodyInit | null | undefined;
  signal?: AbortSignal | null;
}

export type Reply = Response | Error | 'hang' | ((request: RecordedRequest) => Response | Promise<Response>);

export function json(body: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json', ...headers } });
}

export function text(body: string, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(body, { status, headers });
}

/** Installs the stub as the global fetch; each request takes the next reply, the last one repeats. */
export function stubFetch(...replies: Reply[]) {
  const requests: RecordedRequest[] = [];
  const queue = [...replies];
  const fetchMock = vi.fn((input: RequestInfo | URL, init: RequestInit = {}) => {
    const request: RecordedRequest = {
      url: String(input),
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string> | undefined) },
      body: init.body,
      signal: init.signal,
    };
    requests.push(request);
    const reply = queue.length > 1 ? queue.shift()! : queue[0];
    if (reply === 'hang') {
      // Never answers; only the caller's abort ends it.
      return new Promise<Response>((_resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      });
    }
    if (reply instanceof Error) return Promise.reject(reply);
    if (typeof reply === 'function') return Promise.resolve().then(() => reply(request));
    return Promise.resolve(reply.clone());
  });
  vi.stubGlobal('fetch', fetchMock);
  vi.stubGlobal('XMLHttpRequest', xhrOver(fetchMock));
  return { requests, fetchMock };
}

/**
 * XMLHttpRequest over the scripted fetch, for the uploads that go through it: the body is all
 * sent at once, then the reply comes as the queue says.
 */
function xhrOver(fetchMock: (input: string, init: RequestInit) => Promise<Response>) {
  return class {
    status = 0;
    responseText = '';
    upload: { onprogress?: () => void; onload?: () => void } = {};
    onload?: () => void;
    onerror?: () => void;
    onabort?: () => void;
    private method = 'GET';
    private url = '';
    private headers: Record<string, string> = {};
    private ended = false;

    open(method: string, url: string) {
      this.method = method;
      this.url = url;
    }
    setRequestHeader(name: string, value: string) {
      this.headers[name] = value;
    }
    send(body: BodyInit | null) {
      this.upload.onload?.();
      fetchMock(this.url, { method: this.method, headers: this.headers, body }).then(
        async (response) => {
          if (this.ended) return;
          this.status = response.status;
          this.responseText = await response.text();
          this.ended = true;
          this.onload?.();
        },
        () => {
          if (this.ended) return;
          this.ended = true;
          this.onerror?.();
        },
      );
    }
    abort() {
      if (this.ended) return;
      this.ended = true;
      this.onabort?.();
    }
  };
}

/** An XMLHttpRequest the test drives by hand: progress, the end of the upload and the reply. */
export class ScriptedXhr {
  static last: ScriptedXhr;
  method = '';
  url = '';
  headers: Record<string, string> = {};
  sent: FormData | null = null;
  status = 0;
  responseText = '';
  upload: { onprogress?: (e: Partial<ProgressEvent>) => void; onload?: () => void } = {};
  onload?: () => void;
  onerror?: () => void;
  onabort?: () => void;

  constructor() {
    ScriptedXhr.last = this;
  }
  open(method: string, url: string) {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    this.headers[name] = value;
  }
  send(body: FormData) {
    this.sent = body;
  }
  abort() {
    this.onabort?.();
  }
  answer(status: number, body: string) {
    this.status = status;
    this.responseText = body;
    this.onload?.();
  }
}

/** A reply that takes `ms` to arrive, or fails as an abort when the caller gives up first. */
export function delayed(ms: number, response: Response): Reply {
  return (request) => new Promise<Response>((resolve, reject) => {
    const timer = setTimeout(() => resolve(response), ms);
    request.signal?.addEventListener('abort', () => {
      clearTimeout(timer);
      reject(new DOMException('aborted', 'AbortError'));
    });
  });
}
