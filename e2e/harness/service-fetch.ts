// Calls from a test worker straight to the development service (sign-in, the suites' own reads
// and exports, the control interface), each on a connection of its own.
import { request } from 'node:http';
import { Readable } from 'node:stream';
import type { ReadableStream } from 'node:stream/web';

export interface ServiceRequestInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

// Statuses whose reply has no body; a Response made with one refuses a body stream.
const NO_BODY = new Set([101, 204, 205, 304]);

/**
 * `fetch` on a fresh connection. The pooled keep-alive connection `fetch` reuses may have been
 * closed by the service while this worker was busy (a shell start, a long hash); the next call
 * on it then fails with ECONNRESET before the service has seen it. A new connection cannot meet that.
 */
export function serviceFetch(url: string, init: ServiceRequestInit = {}): Promise<Response> {
  const body = init.body;
  const headers = { ...init.headers, ...(body === undefined ? {} : { 'Content-Length': String(Buffer.byteLength(body)) }) };
  return new Promise((done, fail) => {
    const call = request(url, { method: init.method ?? 'GET', agent: false, headers }, (reply) => {
      const replyHeaders = new Headers();
      for (const [name, value] of Object.entries(reply.headers)) {
        for (const one of [value ?? []].flat()) replyHeaders.append(name, one);
      }
      const status = reply.statusCode ?? 0;
      const stream = NO_BODY.has(status) ? (reply.resume(), null) : (Readable.toWeb(reply) as ReadableStream<Uint8Array>);
      const response = new Response(stream as globalThis.ReadableStream<Uint8Array> | null, { status, statusText: reply.statusMessage, headers: replyHeaders });
      // As fetch's own reply, it names what was asked for (failure messages quote it).
      Object.defineProperty(response, 'url', { value: url });
      done(response);
    });
    call.on('error', fail);
    call.end(body);
  });
}
