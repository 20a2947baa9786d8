// The base of the API services: one HttpClient on the API origin and one call per verb.
import type { ApiEnvelope } from './errors';
import { HttpClient, type RequestBody } from './http-client';
import { getApiOrigin } from './origin';

export type QueryValue = string | number | boolean | null | undefined;

/** "?a=1&b=x+y" from the entries that hold a value, or "" when none is left. */
export function buildQueryParams(params: Record<string, QueryValue>): string {
  const search = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) {
    if (value === null || value === undefined || value === '') continue;
    search.append(key, String(value));
  }
  const query = search.toString();
  return query ? `?${query}` : '';
}

export class BaseApiService {
  readonly http: HttpClient;

  constructor(baseURL?: string) {
    this.http = new HttpClient(baseURL ?? getApiOrigin());
  }

  buildQueryParams(params: Record<string, QueryValue>): string {
    return buildQueryParams(params);
  }

  makeRequest<T = unknown>(method: string, path: string, body?: RequestBody, headers?: Record<string, string>): Promise<ApiEnvelope<T>> {
    return this.http.request<T>(path, headers ? { method, body, headers } : { method, body });
  }

  get<T = unknown>(path: string): Promise<ApiEnvelope<T>> {
    return this.makeRequest<T>('GET', path);
  }

  post<T = unknown>(path: string, body?: RequestBody): Promise<ApiEnvelope<T>> {
    return this.makeRequest<T>('POST', path, body);
  }

  put<T = unknown>(path: string, body?: RequestBody): Promise<ApiEnvelope<T>> {
    return this.makeRequest<T>('PUT', path, body);
  }

  patch<T = unknown>(path: string, body?: RequestBody): Promise<ApiEnvelope<T>> {
    return this.makeRequest<T>('PATCH', path, body);
  }

  delete<T = unknown>(path: string): Promise<ApiEnvelope<T>> {
    return this.makeRequest<T>('DELETE', path);
  }
}
