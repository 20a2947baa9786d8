import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WebmailAccount } from './types';
import type { WebmailAccountsStore } from './store';

const api = vi.hoisted(() => ({ getDelegatedMailboxes: vi.fn() }));
const offline = vi.hoisted(() => ({
  deleteOfflineDatabase: vi.fn(async (_id: string) => undefined),
  deleteAllOfflineDatabases: vi.fn(async () => undefined),
  retireOfflineDb: vi.fn(),
  readmitOfflineDb: vi.fn(),
}));
vi.mock('@/api', () => ({ mailApi: api }));
vi.mock('@/data/offline', () => offline);

function account(email: string, mailboxId: string, token = `tok-${mailboxId}`): WebmailAccount {
  return { email, token, name: email.split('@')[0], domain: 'x.io', mailboxId, domainId: 'd1' };
}

const ANN = account('ann@x.io', 'mb-ann');
const BOB = account('bob@x.io', 'mb-bob');
const CAT = account('cat@x.io', 'mb-cat');

function keys() {
  return {
    accounts: localStorage.getItem('webmail_accounts'),
    active: localStorage.getItem('webmail_active_email'),
    webmailToken: localStorage.getItem('webmail_token'),
    authToken: localStorage.getItem('auth_token'),
    user: JSON.parse(localStorage.getItem('webmail_user') ?? 'null') as Record<string, string> | null,
  };
}

function snapshot(): Record<string, string | null> {
  const entries = Array.from({ length: localStorage.length }, (_, i) => localStorage.key(i) as string);
  return Object.fromEntries(entries.map((key) => [key, localStorage.getItem(key)]));
}

/** A page load: storage as given, then the store module evaluated afresh. */
async function loadStore(stored: { accounts?: unknown; active?: string } = {}): Promise<WebmailAccountsStore> {
  localStorage.clear();
  if (stored.accounts !== undefined) {
    const text = typeof stored.accounts === 'string' ? stored.accounts : JSON.stringify(stored.accounts);
    localStorage.setItem('webmail_accounts', text);
  }
  if (stored.active) localStorage.setItem('webmail_active_email', stored.active);
  vi.resetModules();
  const module = await import('./store');
  return module.useWebmailAccounts();
}

// Transforms the module graph once, so the first page load of a test is not charged for it.
beforeAll(async () => {
  await import('./store');
});

beforeEach(() => {
  vi.clearAllMocks();
  api.getDelegatedMailboxes.mockResolvedValue({ delegatedMailboxes: [] });
});

describe('reading the stored list', () => {
  it.each([
    ['text that is not JSON', '{broken', []],
    ['an object', '{"email":"ann@x.io"}', []],
    ['a JSON string', '"ann@x.io"', []],
    ['entries without an address', JSON.stringify([ANN, null, 5, { token: 't' }, { ...BOB, email: '' }]), [ANN]],
  ])('%s', async (_name, stored, expected) => {
    const store = await loadStore({ accounts: stored });
    expect(store.accounts.value).toEqual(expected);
  });

  it('mirrors the active account at load and fetches its delegated mailboxes with its token', async () => {
    api.getDelegatedMailboxes.mockResolvedValue({
      delegatedMailboxes: [
        { fullAddress: 'team@corp.io', displayName: 'Team', mailboxId: 'mb-team', delegateId: 'dl-1' },
        { fullAddress: 'ops@corp.io', mailboxId: 'mb-ops', delegateId: 'dl-2' },
      ],
    });
    // The active address was stored in another case than the entry.
    const store = await loadStore({ accounts: [ANN, BOB], active: 'BOB@x.io' });
    expect(keys()).toMatchObject({ webmailToken: BOB.token, authToken: BOB.token });
    expect(keys().user).toEqual({ email: 'bob@x.io', domain: 'x.io', name: 'bob', mailboxId: 'mb-bob', domainId: 'd1' });

    await vi.waitFor(() => expect(store.delegatedAccounts.value).toHaveLength(2));
    expect(store.delegatedAccounts.value).toEqual([
      { email: 'team@corp.io', token: BOB.token, name: 'Team', domain: 'corp.io', mailboxId: 'mb-team', domainId: '', isDelegated: true, delegateId: 'dl-1' },
      { email: 'ops@corp.io', token: BOB.token, name: 'ops', domain: 'corp.io', mailboxId: 'mb-ops', domainId: '', isDelegated: true, delegateId: 'dl-2' },
    ]);
    expect(store.allAccounts.value.map((a) => a.email)).toEqual(['ann@x.io', 'bob@x.io', 'team@corp.io', 'ops@corp.io']);
  });

  it('leaves the delegated list empty when loading it fails, and skips it when nobody is signed in', async () => {
    api.getDelegatedMailboxes.mockRejectedValue(new Error('Forbidden'));
    const store = await loadStore({ accounts: [ANN] });
    await store.refreshDelegatedMailboxes();
    expect(store.delegatedAccounts.value).toEqual([]);

    api.getDelegatedMailboxes.mockClear();
    await loadStore();
    expect(api.getDelegatedMailboxes).not.toHaveBeenCalled();
    expect(keys()).toMatchObject({ webmailToken: null, authToken: null, user: null });
  });
});

describe('addAccount', () => {
  it.each([
    ['the same case', 'bob@x.io'],
    ['another case', 'Bob@X.IO'],
  ])('signing in again with %s replaces the entry', async (_name, typed) => {
    const store = await loadStore({ accounts: [ANN, BOB], active: 'ann@x.io' });
    store.addAccount({ ...BOB, email: typed, token: 'fresh' });
    expect(store.accounts.value.map((a) => [a.email, a.token])).toEqual([
      ['ann@x.io', ANN.token],
      [typed, 'fresh'],
    ]);
    expect(keys()).toMatchObject({ active: typed, webmailToken: 'fresh', authToken: 'fresh' });
    expect(JSON.parse(keys().accounts ?? '[]')).toHaveLength(2);
  });

  it('appends a new address and makes it active', async () => {
    const store = await loadStore({ accounts: [ANN], active: 'ann@x.io' });
    store.addAccount(CAT);
    expect(store.activeAccount.value).toEqual(CAT);
    expect(keys().user?.mailboxId).toBe('mb-cat');
  });
});

describe('switchAccount', () => {
  it('switches to an own account in any case and tells the composer, which keeps the windows', async () => {
    const store = await loadStore({ accounts: [ANN, BOB], active: 'ann@x.io' });
    const { registerComposeWindowsKeeper } = await import('./compose-windows');
    const keeper = vi.fn();
    registerComposeWindowsKeeper(keeper);
    localStorage.setItem('compose_windows_v1', '[]');
    localStorage.setItem('compose_next_id_v1', '3');

    expect(store.switchAccount('BOB@x.io')).toBe(true);
    expect(store.activeAccount.value).toEqual(BOB);
    expect(keys()).toMatchObject({ active: 'bob@x.io', webmailToken: BOB.token, authToken: BOB.token });
    expect(keeper).toHaveBeenCalledWith({ leaving: 'ann@x.io', arriving: 'bob@x.io', signedOut: [] });
    expect(localStorage.getItem('compose_windows_v1')).toBe('[]');
    expect(localStorage.getItem('compose_next_id_v1')).toBe('3');
    // Switching to the account already in use changes nothing for the windows.
    store.switchAccount('bob@x.io');
    expect(keeper).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the active account', 'bob@x.io', { leaving: 'bob@x.io', arriving: 'ann@x.io', signedOut: ['bob@x.io'] }],
    ['another account', 'cat@x.io', { leaving: null, arriving: null, signedOut: ['cat@x.io'] }],
  ])('signing out %s tells the composer who leaves and who arrives', async (_name, email, change) => {
    const store = await loadStore({ accounts: [ANN, BOB, CAT], active: 'bob@x.io' });
    const { registerComposeWindowsKeeper } = await import('./compose-windows');
    const keeper = vi.fn();
    registerComposeWindowsKeeper(keeper);
    await store.signOut(email);
    expect(keeper).toHaveBeenCalledWith(change);
  });

  it('refuses a mailbox that is only delegated and changes nothing', async () => {
    api.getDelegatedMailboxes.mockResolvedValue({
      delegatedMailboxes: [{ fullAddress: 'team@corp.io', mailboxId: 'mb-team', delegateId: 'dl-1' }],
    });
    const store = await loadStore({ accounts: [ANN], active: 'ann@x.io' });
    await vi.waitFor(() => expect(store.delegatedAccounts.value).toHaveLength(1));
    localStorage.setItem('compose_windows_v1', '[]');
    const before = snapshot();
    expect(Object.keys(before)).toContain('webmail_token');

    expect(store.switchAccount('team@corp.io')).toBe(false);
    expect(snapshot()).toEqual(before);
    expect(store.activeEmail.value).toBe('ann@x.io');
  });
});

describe('signOut', () => {
  it('of the active account of three makes the first remaining one active', async () => {
    const store = await loadStore({ accounts: [ANN, BOB, CAT], active: 'bob@x.io' });
    localStorage.setItem('compose_windows_v1', '[]');
    await store.signOut('BOB@x.io');

    expect(store.accounts.value).toEqual([ANN, CAT]);
    expect(keys()).toMatchObject({ active: 'ann@x.io', webmailToken: ANN.token, authToken: ANN.token });
    expect(keys().user?.email).toBe('ann@x.io');
    expect(JSON.parse(keys().accounts ?? '[]')).toEqual([ANN, CAT]);
    expect(offline.deleteOfflineDatabase).toHaveBeenCalledWith('mb-bob');
    expect(offline.deleteOfflineDatabase).toHaveBeenCalledTimes(1);
    // The typed text of the windows is the composer's to keep.
    expect(localStorage.getItem('compose_windows_v1')).toBe('[]');
  });

  it('of another account keeps the active one', async () => {
    const store = await loadStore({ accounts: [ANN, BOB, CAT], active: 'bob@x.io' });
    await store.signOut('cat@x.io');
    expect(keys()).toMatchObject({ active: 'bob@x.io', webmailToken: BOB.token });
    expect(offline.deleteOfflineDatabase).toHaveBeenCalledWith('mb-cat');
  });

  it('of the last account removes the active address and the mirror keys', async () => {
    const store = await loadStore({ accounts: [ANN], active: 'ann@x.io' });
    await store.signOut('ann@x.io');
    expect(keys()).toEqual({ accounts: '[]', active: null, webmailToken: null, authToken: null, user: null });
    expect(store.activeAccount.value).toBeUndefined();
  });

  it('logs a failed deletion of the offline copy and still signs out', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    offline.deleteOfflineDatabase.mockRejectedValueOnce(new Error('Failed to delete offline DB'));
    const store = await loadStore({ accounts: [ANN, BOB], active: 'ann@x.io' });
    await store.signOut('ann@x.io');
    expect(store.accounts.value).toEqual([BOB]);
    expect(keys().webmailToken).toBe(BOB.token);
    expect(logged).toHaveBeenCalledWith('[webmail-accounts] failed to clear offline data for', 'mb-ann', expect.any(Error));
    logged.mockRestore();
  });

  it('stops the mailbox\'s jobs and shuts its database before deleting it, until it signs in again', async () => {
    const store = await loadStore({ accounts: [ANN, BOB], active: 'ann@x.io' });
    const { onMailboxSignedOut } = await import('./sign-out-jobs');
    const order: string[] = [];
    onMailboxSignedOut((mailboxId) => order.push(`stop ${mailboxId}`));
    offline.retireOfflineDb.mockImplementation((mailboxId: string) => void order.push(`retire ${mailboxId}`));
    offline.deleteOfflineDatabase.mockImplementation(async (mailboxId: string) => void order.push(`delete ${mailboxId}`));
    await store.signOut('ann@x.io');
    expect(order).toEqual(['stop mb-ann', 'retire mb-ann', 'delete mb-ann']);

    store.addAccount(ANN);
    expect(offline.readmitOfflineDb).toHaveBeenCalledWith('mb-ann');
  });

  it('keeps the offline copy while another entry still uses that mailbox', async () => {
    const alias = account('anna@x.io', 'mb-ann');
    const store = await loadStore({ accounts: [ANN, alias], active: 'ann@x.io' });
    await store.signOut('ann@x.io');
    expect(offline.deleteOfflineDatabase).not.toHaveBeenCalled();
  });
});

describe('signOutAll', () => {
  it('deletes every offline copy and clears the accounts and the mirror', async () => {
    const store = await loadStore({ accounts: [ANN, BOB], active: 'bob@x.io' });
    localStorage.setItem('compose_next_id_v1', '9');
    await store.signOutAll();
    expect(offline.deleteOfflineDatabase.mock.calls).toEqual([['mb-ann'], ['mb-bob']]);
    expect(offline.retireOfflineDb.mock.calls).toEqual([['mb-ann'], ['mb-bob']]);
    expect(offline.deleteAllOfflineDatabases).toHaveBeenCalledTimes(1);
    expect(keys()).toEqual({ accounts: '[]', active: null, webmailToken: null, authToken: null, user: null });
    expect(store.allAccounts.value).toEqual([]);
    expect(localStorage.getItem('compose_next_id_v1')).toBe('9');
  });
});

describe('list upkeep', () => {
  it.each([
    [0, 0, ['ann', 'bob', 'cat']],
    [0, 5, ['ann', 'bob', 'cat']],
    [-1, 1, ['ann', 'bob', 'cat']],
    [0, 2, ['bob', 'cat', 'ann']],
    [2, 0, ['cat', 'ann', 'bob']],
  ])('reorderAccounts(%d, %d)', async (from, to, order) => {
    const store = await loadStore({ accounts: [ANN, BOB, CAT], active: 'ann@x.io' });
    store.reorderAccounts(from, to);
    const names = (list: WebmailAccount[]) => list.map((a) => a.email.split('@')[0]);
    expect(names(store.accounts.value)).toEqual(order);
    expect(names(JSON.parse(keys().accounts ?? '[]') as WebmailAccount[])).toEqual(order);
  });

  it('records the inbox count of a known address only', async () => {
    const store = await loadStore({ accounts: [ANN], active: 'ann@x.io' });
    store.setInboxUnread('ANN@x.io', 4);
    store.setInboxUnread('nobody@x.io', 9);
    expect(store.accounts.value).toEqual([{ ...ANN, inboxUnread: 4 }]);
    expect(JSON.parse(keys().accounts ?? '[]')).toEqual([{ ...ANN, inboxUnread: 4 }]);
  });
});
