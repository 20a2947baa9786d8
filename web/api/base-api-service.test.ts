import { afterEach, describe, expect, it, vi } from 'vitest';
import { BaseApiService, buildQueryParams } from './base-api-service';
import { json, stubFetch } from './fetch-stub';

vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: vi.fn() }) }));

afterEach(() => vi.unstubAllGlobals());

describe('buildQueryParams', () => {
  it.each([
    [{}, ''],
    [{ a: '', b: null, c: undefined }, ''],
    [{ q: 'from:bob hello', folder: 'Work & Play' }, '?q=from%3Abob+hello&folder=Work+%26+Play'],
    [{ page: 0, unread: false, empty: '' }, '?page=0&unread=false'],
  ])('%j gives "%s"', (params, query) => {
    expect(buildQueryParams(params)).toBe(query);
  });
});

describe('BaseApiService', () => {
  it('sends each verb through its client on the API origin unless given another base', async () => {
    const { requests } = stubFetch(json({ success: true }));
    const onOrigin = new BaseApiService();
    const elsewhere = new BaseApiService('http://other.test');
    await onOrigin.get('/api/a');
    await onOrigin.patch('/api/b', { x: 1 });
    await elsewhere.delete('/api/c');
    expect(requests.map((r) => `${r.method} ${r.url}`)).toEqual([
      'GET http://127.0.0.1:8787/api/a',
      'PATCH http://127.0.0.1:8787/api/b',
      'DELETE http://other.test/api/c',
    ]);
  });
});
