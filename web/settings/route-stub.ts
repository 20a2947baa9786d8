// For the settings sections' unit tests: a stand-in for the mail service that answers by method
// and path, and records each request with its parsed body.
import { json, stubFetch, type RecordedRequest } from '@/api/fetch-stub';

export type RouteReply = Response | Error | ((request: RecordedRequest) => Response);

export interface RouteCall {
  method: string;
  path: string;
  body: unknown;
}

/** `routes` maps "METHOD /path" to a reply; anything else answers 404. */
export function stubRoutes(routes: Record<string, RouteReply>) {
  const calls: RouteCall[] = [];
  const stub = stubFetch((request) => {
    const path = new URL(request.url).pathname;
    calls.push({ method: request.method, path, body: request.body ? JSON.parse(String(request.body)) : undefined });
    const reply = routes[`${request.method} ${path}`];
    if (reply === undefined) return json({ success: false, error: { message: `No route for ${request.method} ${path}` } }, 404);
    if (reply instanceof Error) throw reply;
    return typeof reply === 'function' ? reply(request) : reply.clone();
  });
  return { ...stub, calls };
}

export const ok = (data: unknown, message?: string) => json({ success: true, data, ...(message ? { message } : {}) });
export const refused = (message: string, status = 400) => json({ success: false, error: { message } }, status);
