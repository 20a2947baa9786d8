import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { syncStateKey, useMailboxPolling, type PollingServices } from './mailbox-polling';

function memoryStorage(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, value),
    values,
  };
}

function fakeDocument() {
  const listeners = new Set<() => void>();
  return {
    visibilityState: 'visible' as DocumentVisibilityState,
    addEventListener: vi.fn((_: string, listener: () => void) => void listeners.add(listener)),
    removeEventListener: vi.fn((_: string, listener: () => void) => void listeners.delete(listener)),
    fire: () => listeners.forEach((listener) => listener()),
    listeners,
  };
}

function setup(overrides: Partial<PollingServices> = {}) {
  const storage = memoryStorage();
  const doc = fakeDocument();
  const services = {
    mailboxId: () => 'mbx',
    foldersLoaded: () => true,
    isFullLocalMode: () => false,
    reloadMailbox: vi.fn(async () => {}),
    getChangesSince: vi.fn(async (): Promise<Record<string, unknown>> => ({})),
    getQuota: vi.fn(async () => ({ usedBytes: 5, limitBytes: 10, usedPercent: 50, planName: 'Basic' })),
    showQuota: vi.fn(),
    storage,
    document: doc as unknown as Document,
    ...overrides,
  };
  return { services, storage, doc, polling: useMailboxPolling(services) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('change poll', () => {
  it.each([
    ['no stored state: stores the reply state and reloads', null, { state: 's1' }, true, 's1'],
    ['an empty change set: no reload', 's0', { newState: 's2', created: [], updated: [], destroyed: [] }, false, 's2'],
    ['changes: reloads', 's0', { newState: 's2', updated: ['m1'] }, true, 's2'],
    ['resync: reloads', 's0', { newState: '', resync: true }, true, 's0'],
    ['more changes waiting: reloads', 's0', { hasMoreChanges: true }, true, 's0'],
  ])('%s', async (_, stored, reply, reloads, after) => {
    const { polling, services, storage } = setup({ getChangesSince: vi.fn(async () => reply) });
    if (stored) storage.setItem(syncStateKey('mbx'), stored);
    await polling.pollChanges();
    expect(services.getChangesSince).toHaveBeenCalledWith(...(stored ? ['mbx', stored] : ['mbx']));
    expect(services.reloadMailbox).toHaveBeenCalledTimes(reloads ? 1 : 0);
    expect(storage.values.get('velmora.jmapState:mbx')).toBe(after);
  });

  it('reloads when the request fails, and treats unreadable storage as no state', async () => {
    const broken = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('denied'); } };
    const { polling, services } = setup({ storage: broken, getChangesSince: vi.fn(async () => { throw new Error('down'); }) });
    await polling.pollChanges();
    expect(services.getChangesSince).toHaveBeenCalledWith('mbx');
    expect(services.reloadMailbox).toHaveBeenCalledTimes(1);
  });
});

describe('mailbox poll', () => {
  it('polls every 30 s only while visible, and at once when the page becomes visible again', async () => {
    const { polling, services, doc } = setup();
    polling.start();
    polling.start();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(services.reloadMailbox).toHaveBeenCalledTimes(1);
    doc.visibilityState = 'hidden';
    await vi.advanceTimersByTimeAsync(60_000);
    expect(services.reloadMailbox).toHaveBeenCalledTimes(1);
    doc.visibilityState = 'visible';
    doc.fire();
    expect(services.reloadMailbox).toHaveBeenCalledTimes(2);
    expect(services.getQuota).toHaveBeenCalledTimes(2);
    polling.stop();
    expect(doc.listeners.size).toBe(0);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(services.reloadMailbox).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['before the folders loaded', { foldersLoaded: () => false }],
    ['without a mailbox', { mailboxId: () => '' }],
  ])('does nothing %s', async (_, overrides) => {
    const { polling, services } = setup(overrides);
    polling.pollMailbox();
    expect(services.reloadMailbox).not.toHaveBeenCalled();
  });

  it('uses the change poll in full local mode and hands the quota to the layout', async () => {
    const { polling, services } = setup({ isFullLocalMode: () => true });
    polling.pollMailbox();
    await vi.advanceTimersByTimeAsync(0);
    expect(services.getChangesSince).toHaveBeenCalled();
    expect(services.showQuota).toHaveBeenCalledWith({ usedBytes: 5, limitBytes: 10, usedPercent: 50, planName: 'Basic' });
    expect([polling.quotaPercent.value, polling.planName.value]).toEqual([50, 'Basic']);
  });
});
