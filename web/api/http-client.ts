// The request layer: every JSON call to the mail service goes through here, so faults of the
// network or the service surface as one error type and never as an unhandled reply.
import { ApiError, type ApiEnvelope, type FailedOutcome } from './errors';
import { reportRateLimit, reportsOwnRateLimit } from './rate-limit';
import { knownServiceText, networkErrorText, rateLimitedText, requestFailedText, timedOutText, uploadStalledText } from './request-texts';
import { TokenManager } from './token-manager';
import { handleExpiredToken, isTokenExpiryMessage } from './token-expiry';
import { watchUploadStall } from './upload-stall';

export const REPLY_HEAD_TIMEOUT_MS = 30_000;
export const WAKEUP_EVENT = 'api:wakeup';

export type RequestBody = object | FormData | null | undefined;

export interface RequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: RequestBody;
  /** Set on the one repeat of a GET that failed without a reply. */
  _retry?: boolean;
}

const CSRF_METHODS = new Set(['POST', 'PUT', 'DELETE', 'PATCH']);

/** A failure before any usable reply: nothing reached us, or the reply broke off. */
class TransportFailure {
  constructor(
    readonly timedOut: boolean,
    readonly text?: string,
  ) {}
}

interface RawReply {
  status: number;
  text: string;
}

/**
 * A multipart upload goes through XMLHttpRequest, which tells whether its bytes still move (fetch
 * cannot): it is given up after a minute without progress, never for being slow as such. Once
 * every byte is out, the reply head is timed as any other request's.
 */
function sendForm(url: string, method: string, headers: Record<string, string>, form: FormData): Promise<RawReply> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const stall = watchUploadStall(() => xhr.abort());
    let replyTimer: ReturnType<typeof setTimeout> | undefined;
    let timedOut = false;
    const stop = () => {
      stall.stop();
      clearTimeout(replyTimer);
    };
    xhr.open(method, url);
    for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
    xhr.upload.onprogress = () => stall.progress();
    xhr.upload.onload = () => {
      stall.stop();
      replyTimer = setTimeout(() => {
        timedOut = true;
        xhr.abort();
      }, REPLY_HEAD_TIMEOUT_MS);
    };
    xhr.onreadystatechange = () => {
      if (xhr.readyState >= 2) clearTimeout(replyTimer);
    };
    xhr.onload = () => {
      stop();
      resolve({ status: xhr.status, text: xhr.responseText });
    };
    xhr.onerror = () => {
      stop();
      reject(new TransportFailure(false));
    };
    xhr.onabort = () => {
      stop();
      reject(new TransportFailure(timedOut, stall.stalled ? uploadStalledText() : undefined));
    };
    xhr.send(form);
  });
}

function failedWithoutAnswer(message: string, outcome: FailedOutcome): ApiError {
  const error = new ApiError(message);
  error.outcome = outcome;
  return error;
}

function buildHeaders(method: string, token: string | null, options: RequestOptions): Record<string, string> {
  const headers: Record<string, string> = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  const csrf = CSRF_METHODS.has(method) ? TokenManager.getCsrfToken() : null;
  if (csrf) headers['X-CSRF-Token'] = csrf;
  const language = TokenManager.getUser()?.language;
  if (language) headers['Accept-Language'] = language;
  if (options.body != null && method !== 'GET' && !(options.body instanceof FormData)) {
    headers['Content-Type'] = 'application/json';
  }
  return { ...headers, ...options.headers };
}

function encodeBody(method: string, body: RequestBody): BodyInit | undefined {
  if (body == null || method === 'GET') return undefined;
  return body instanceof FormData ? body : JSON.stringify(body);
}

function parseEnvelope<T>(text: string): ApiEnvelope<T> | null {
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null ? (parsed as ApiEnvelope<T>) : null;
  } catch {
    return null;
  }
}

export class HttpClient {
  constructor(readonly baseURL: string) {}

  async request<T = unknown>(path: string, options: RequestOptions = {}): Promise<ApiEnvelope<T>> {
    const method = (options.method ?? 'GET').toUpperCase();
    const token = TokenManager.getToken();
    const headers = buildHeaders(method, token, options);
    try {
      return await this.exchange<T>(path, method, token, headers, options.body);
    } catch (failure) {
      if (!(failure instanceof TransportFailure)) throw failure;
      if (!options._retry) {
        if (method === 'GET') return this.request<T>(path, { ...options, _retry: true });
        window.dispatchEvent(new CustomEvent(WAKEUP_EVENT));
      }
      // The request may have reached the service and been carried out: nobody can tell from here.
      throw failedWithoutAnswer(failure.text ?? (failure.timedOut ? timedOutText() : networkErrorText()), 'unknown');
    }
  }

  get<T = unknown>(path: string): Promise<ApiEnvelope<T>> {
    return this.request<T>(path);
  }

  post<T = unknown>(path: string, body?: RequestBody): Promise<ApiEnvelope<T>> {
    return this.request<T>(path, { method: 'POST', body });
  }

  put<T = unknown>(path: string, body?: RequestBody): Promise<ApiEnvelope<T>> {
    return this.request<T>(path, { method: 'PUT', body });
  }

  patch<T = unknown>(path: string, body?: RequestBody): Promise<ApiEnvelope<T>> {
    return this.request<T>(path, { method: 'PATCH', body });
  }

  delete<T = unknown>(path: string): Promise<ApiEnvelope<T>> {
    return this.request<T>(path, { method: 'DELETE' });
  }

  private async fetchReply(path: string, method: string, headers: Record<string, string>, body: RequestBody): Promise<RawReply> {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), REPLY_HEAD_TIMEOUT_MS);
    let response: Response;
    try {
      response = await fetch(this.baseURL + path, {
        method,
        headers,
        body: encodeBody(method, body),
        signal: controller.signal,
      });
    } catch {
      throw new TransportFailure(controller.signal.aborted);
    } finally {
      clearTimeout(timer);
    }
    try {
      return { status: response.status, text: await response.text() };
    } catch {
      throw new TransportFailure(false);
    }
  }

  private async exchange<T>(
    path: string,
    method: string,
    token: string | null,
    headers: Record<string, string>,
    body: RequestBody,
  ): Promise<ApiEnvelope<T>> {
    // A multipart upload's reply head only comes once the whole file is sent, so a head
    // time-out would cut large files on slow links: it has a stall timer instead.
    const response = body instanceof FormData && method !== 'GET'
      ? await sendForm(this.baseURL + path, method, headers, body)
      : await this.fetchReply(path, method, headers, body);
    const envelope = parseEnvelope<T>(response.text);

    if (response.status === 429) {
      // The details carry the service's reason code (the AI calls tell their hourly limit apart by it).
      const reason = envelope?.message || envelope?.error?.message;
      const text = reportsOwnRateLimit(path) ? reason || rateLimitedText() : reportRateLimit(reason);
      throw new ApiError(text, 429, envelope?.error?.details);
    }
    // A reply that is not the service's envelope came from something in between (a proxy's error
    // page) or broke off: only a 4xx says the request was turned away before it was acted on.
    if (envelope === null) {
      throw failedWithoutAnswer(networkErrorText(), response.status >= 400 && response.status < 500 ? 'refused' : 'unknown');
    }
    if (response.status < 200 || response.status > 299) {
      if (response.status === 401
        && (isTokenExpiryMessage(envelope.error?.message) || isTokenExpiryMessage(envelope.message))) {
        handleExpiredToken(token);
      }
      throw new ApiError(
        knownServiceText(envelope.error?.message || envelope.message || '') || requestFailedText(),
        response.status,
        envelope.error?.details,
      );
    }
    return envelope;
  }
}
