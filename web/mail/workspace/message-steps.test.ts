import { afterEach, describe, expect, it, vi } from 'vitest';
import { forEachMessage } from './message-steps';

afterEach(() => vi.restoreAllMocks());

describe('one request per message', () => {
  // 'b' and 'd' are refused; the answer keeps the order the items were given in.
  const refused = new Set(['b', 'd']);
  const step = vi.fn(async (id: string) => {
    if (refused.has(id)) throw new Error(`refused ${id}`);
  });

  it.each([
    { name: 'goes on past failures', stop: false, done: ['a', 'c'], failed: ['b', 'd'], tried: ['a', 'b', 'c', 'd'], progress: [1, 2, 3, 4] },
    { name: 'stops at the first failure when asked', stop: true, done: ['a'], failed: ['b'], tried: ['a', 'b'], progress: [1, 2] },
  ])('$name', async ({ stop, done, failed, tried, progress }) => {
    step.mockClear();
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const onFailure = vi.fn();
    const onProgress = vi.fn();
    const outcome = await forEachMessage(['a', 'b', 'c', 'd'], step, { logText: 'Failed for', stopAtFirstFailure: stop, onFailure, onProgress });
    expect([outcome.done, outcome.failed]).toEqual([done, failed]);
    expect((outcome.firstError as Error).message).toBe('refused b');
    expect(step.mock.calls.map(([id]) => id)).toEqual(tried);
    expect(onFailure.mock.calls.map(([id]) => id)).toEqual(failed);
    expect(onProgress.mock.calls.map(([count]) => count)).toEqual(progress);
    expect(log).toHaveBeenCalledWith('Failed for', 'b', expect.any(Error));
  });

  it('names a target by its id, or as asked, and answers no error when all went through', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await forEachMessage([{ id: 'm1', source: 'INBOX' }], () => Promise.reject(new Error('no')), { logText: 'Move failed for' });
    await forEachMessage([{ id: 'm2', slug: 'work' }], () => Promise.reject(new Error('no')), { logText: 'Label failed for', nameOf: (change) => `${change.id}/${change.slug}` });
    expect(log.mock.calls.map(([text, name]) => [text, name])).toEqual([['Move failed for', 'm1'], ['Label failed for', 'm2/work']]);
    const clean = await forEachMessage(['a'], async () => {}, { logText: 'unused' });
    expect(clean).toEqual({ done: ['a'], failed: [], firstError: undefined });
  });
});
