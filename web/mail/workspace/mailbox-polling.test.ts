import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { message } from '@/data/offline/test-fixture';
import { syncStateKey, useMailboxPolling, type NewMailServices, type PollingServices } from './mailbox-polling';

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
  it('polls every 30 s only while visible, and at once when the page becomes visible again; each poll tells the archive', async () => {
    const mailboxPolled = vi.fn();
    const { polling, services, doc } = setup({ mailboxPolled });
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
    expect(mailboxPolled.mock.calls).toEqual([['mbx'], ['mbx']]);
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

describe('new-mail check', () => {
  function newMail(overrides: Partial<NewMailServices> = {}) {
    return {
      notify: vi.fn(),
      mode: () => 'new',
      permission: () => 'granted',
      fetchInbox: vi.fn(async () => [message('m1', 'inbox', '2026-03-02T09:00:00Z')]),
      openInboxMessage: vi.fn(),
      ...overrides,
    };
  }

  it.each([
    ['mode new, granted: checks', {}, {}, true],
    ['mode important, granted: checks', { mode: () => 'important' }, {}, true],
    ['mode off: no request', { mode: () => 'off' }, {}, false],
    ['mode absent counts as off', { mode: () => undefined }, {}, false],
    ['permission default: no request', { permission: () => 'default' }, {}, false],
    ['permission denied: no request', { permission: () => 'denied' }, {}, false],
    ['before the folders loaded', {}, { foldersLoaded: () => false }, false],
    ['without a mailbox', {}, { mailboxId: () => '' }, false],
  ])('%s', async (_, mailOverrides, pageOverrides, checks) => {
    const service = newMail(mailOverrides);
    const { polling } = setup({ ...pageOverrides, newMail: service });
    await polling.pollNewMail();
    expect(service.fetchInbox).toHaveBeenCalledTimes(checks ? 1 : 0);
    expect(service.notify).toHaveBeenCalledTimes(checks ? 1 : 0);
  });

  it('runs every 60 s, fetches the newest 20 and opens a clicked message in the inbox', async () => {
    const service = newMail();
    const { polling } = setup({ newMail: service });
    polling.start();
    await vi.advanceTimersByTimeAsync(59_999);
    expect(service.fetchInbox).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(service.fetchInbox).toHaveBeenCalledWith('mbx', 20);
    const [mode, messages, onOpen] = vi.mocked(service.notify).mock.calls[0] as unknown as [string, unknown[], (id: string) => void];
    expect([mode, messages.length]).toEqual(['new', 1]);
    onOpen('m1');
    expect(service.openInboxMessage).toHaveBeenCalledWith('m1');
    polling.stop();
  });

  it('drops an answer that arrives after the mailbox changed, and logs failures', async () => {
    let mailbox = 'mbx';
    const service = newMail({ fetchInbox: vi.fn(async () => { mailbox = 'other'; return []; }) });
    const { polling } = setup({ mailboxId: () => mailbox, newMail: service });
    await polling.pollNewMail();
    expect(service.notify).not.toHaveBeenCalled();

    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failing = newMail({ fetchInbox: vi.fn(async () => { throw new Error('down'); }) });
    await setup({ newMail: failing }).polling.pollNewMail();
    expect(error).toHaveBeenCalledWith('Desktop notification poll failed:', expect.any(Error));
    error.mockRestore();
  });
});
