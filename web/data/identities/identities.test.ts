import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError, mailApi } from '@/api';
import { useIdentities } from './index';

vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: vi.fn() }) }));

afterEach(() => {
  vi.restoreAllMocks();
});

const ANN = { id: '1', email: 'ann@x.io', isPrimary: false };
const WORK = { id: '2', email: 'work@x.io', name: 'Work', isPrimary: true };

describe('useIdentities', () => {
  it('loads once at creation, shares the list per mailbox and refreshes on demand', async () => {
    const get = vi.spyOn(mailApi, 'getIdentities').mockResolvedValue({ identities: [ANN, WORK] });
    const first = useIdentities('id-a');
    const second = useIdentities('id-a');
    await vi.waitFor(() => expect(first.identities.value).toHaveLength(2));
    expect(get).toHaveBeenCalledTimes(1);
    expect(second.primary.value).toEqual(WORK);

    await first.load('id-a');
    expect(get).toHaveBeenCalledTimes(1);
    get.mockResolvedValue({ identities: [ANN] });
    await first.refresh('id-a');
    expect(get).toHaveBeenCalledTimes(2);
    // Without a primary mark the first identity stands in.
    expect(second.primary.value).toEqual(ANN);
  });

  it('lets a caller wait for the load already on its way, and tells it that load\'s failure', async () => {
    const get = vi.spyOn(mailApi, 'getIdentities').mockRejectedValue(new ApiError('Identity store offline', 503));
    const store = useIdentities('id-waiting');
    await store.load('id-waiting');
    expect(get).toHaveBeenCalledTimes(1);
    expect([store.loaded.value, store.error.value]).toEqual([false, 'Identity store offline']);
  });

  it.each([
    ['a refusal', () => Promise.reject(new ApiError('Mailbox not found', 404)), 'Mailbox not found'],
    ['a failure without a message', () => Promise.reject(new Error('')), 'Failed to load identities'],
  ])('empties the list after %s and loads again next time', async (_name, failure, text) => {
    const id = `id-${text}`;
    const get = vi.spyOn(mailApi, 'getIdentities').mockResolvedValueOnce({ identities: [ANN] });
    const store = useIdentities(id);
    await vi.waitFor(() => expect(store.identities.value).toHaveLength(1));

    get.mockImplementationOnce(failure as never);
    await store.refresh(id);
    expect(store.identities.value).toEqual([]);
    expect(store.error.value).toBe(text);

    get.mockResolvedValueOnce({ identities: [WORK] });
    await store.load(id);
    expect(store.identities.value).toEqual([WORK]);
  });

  it('reads a reply without a list as no identities', async () => {
    vi.spyOn(mailApi, 'getIdentities').mockResolvedValue({ identities: 'none' } as never);
    const store = useIdentities('id-odd');
    await vi.waitFor(() => expect(mailApi.getIdentities).toHaveBeenCalled());
    await store.load('id-odd');
    expect(store.identities.value).toEqual([]);
    expect(store.primary.value).toBeUndefined();
  });
});
