// Envelope replies, request bodies and the failure type every handler throws.
import type { IncomingMessage, ServerResponse } from 'node:http';

/** A failure that becomes an envelope reply with this status. */
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly details?: Record<string, unknown>,
    readonly data?: unknown,
  ) {
    super(message);
  }
}

export const MAX_BODY_BYTES = 64 * 1024 * 1024;

export function sendEnvelope(res: ServerResponse, status: number, body: Record<string, unknown>): void {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
  });
  res.end(text);
}

/** Success: `data` whole, with an optional outcome text. */
export function ok(res: ServerResponse, data?: unknown, message?: string, status = 200): void {
  const body: Record<string, unknown> = { success: true };
  if (data !== undefined) body.data = data;
  if (message !== undefined) body.message = message;
  sendEnvelope(res, status, body);
}

export function sendError(res: ServerResponse, err: HttpError): void {
  const body: Record<string, unknown> = {
    success: false,
    message: err.message,
    error: err.details ? { message: err.message, details: err.details } : { message: err.message },
  };
  if (err.data !== undefined) body.data = err.data;
  sendEnvelope(res, err.status, body);
}

export async function readBody(req: IncomingMessage, limit = MAX_BODY_BYTES): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    size += (chunk as Buffer).length;
    if (size > limit) throw new HttpError(413, 'Request body too large');
    chunks.push(chunk as Buffer);
  }
  return Buffer.concat(chunks);
}

export type JsonBody = Record<string, unknown>;

/** The JSON object of the request; an empty body reads as an empty record. */
export const MAX_JSON_BYTES = 8 * 1024 * 1024;

export async function readJson(req: IncomingMessage): Promise<JsonBody> {
  return parseJson(await readBody(req, MAX_JSON_BYTES));
}

/** The JSON object of a body already read; an empty body reads as an empty record. */
export function parseJson(raw: Buffer): JsonBody {
  if (raw.length === 0) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw.toString('utf8'));
  } catch {
    throw new HttpError(400, 'Invalid JSON body');
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) {
    throw new HttpError(400, 'Request body must be a JSON object');
  }
  return parsed as JsonBody;
}

/** multipart/form-data through the platform's own parser. */
export async function readForm(req: IncomingMessage): Promise<FormData> {
  const type = req.headers['content-type'] ?? '';
  if (!/^multipart\/form-data/i.test(type)) throw new HttpError(400, 'Expected multipart/form-data');
  const raw = await readBody(req);
  try {
    return await new Request('http://local/', { method: 'POST', headers: { 'content-type': type }, body: new Uint8Array(raw) }).formData();
  } catch {
    throw new HttpError(400, 'Malformed multipart body');
  }
}

export function text(body: JsonBody, key: string, fallback = ''): string {
  const v = body[key];
  return typeof v === 'string' ? v : fallback;
}

export function requireText(body: JsonBody, key: string, label = key): string {
  const v = body[key];
  if (typeof v !== 'string' || v.trim() === '') throw new HttpError(400, `${label} is required`, { field: key });
  return v;
}

export function bool(body: JsonBody, key: string, fallback = false): boolean {
  const v = body[key];
  return typeof v === 'boolean' ? v : fallback;
}
