import { beforeEach, describe, expect, it, vi } from 'vitest';
// Loaded once up front; the cases below load the store afresh from local storage.
import './compose-windows';

// The store reads local storage when its module loads: each case loads it afresh.
async function loadStore(stored: Record<string, string> = {}) {
  localStorage.clear();
  for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
  vi.resetModules();
  const module = await import('./compose-windows');
  return module.useComposeWindows();
}

const ctx = (mailboxId = 'mb1') => ({ mailboxId, from: 'dana@velmora.test' });

describe('compose window store', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['no stored list', {}, [], 1],
    ['a value that is not an array', { compose_windows_v1: '{"id":1}' }, [], 1],
    ['broken JSON', { compose_windows_v1: '[{' }, [], 1],
    [
      'entries without a numeric id or a text mailboxId',
      {
        compose_windows_v1: JSON.stringify([
          { id: 2, context: { mailboxId: 'a' } },
          { id: '3', context: { mailboxId: 'b' } },
          { id: 4, context: { mailboxId: 7 } },
          { id: 5 },
        ]),
      },
      [2],
      3,
    ],
    [
      'a stored next id below the loaded ids',
      { compose_windows_v1: JSON.stringify([{ id: 7, context: { mailboxId: 'a' } }, { id: 9, context: { mailboxId: 'a' } }]), compose_next_id_v1: '3' },
      [7, 9],
      10,
    ],
    ['a stored next id above them', { compose_next_id_v1: '12' }, [], 12],
    ['a next id that is not a positive number', { compose_next_id_v1: '-4' }, [], 1],
  ])('loads %s', async (_name, stored, ids, nextId) => {
    const store = await loadStore(stored as Record<string, string>);
    expect(store.windows.map((win) => win.id)).toEqual(ids);
    expect(store.open(ctx())).toBe(nextId);
  });

  it('persists every change, including edits deep inside a context, once per batch', async () => {
    const store = await loadStore();
    const setItem = vi.spyOn(localStorage, 'setItem');
    const first = store.open(ctx());
    const second = store.open({ ...ctx(), initialSubject: 'Hello' });
    store.find(second)!.context.initialBody = '<p>edited</p>';
    store.minimize(first);
    await Promise.resolve();
    expect(setItem.mock.calls.filter((call) => call[0] === 'compose_windows_v1')).toHaveLength(1);
    setItem.mockRestore();
    expect(localStorage.getItem('compose_next_id_v1')).toBe('3');
    const saved = JSON.parse(localStorage.getItem('compose_windows_v1')!);
    expect(saved).toEqual([
      { id: 1, context: ctx(), minimized: true, maximized: false },
      { id: 2, context: { ...ctx(), initialSubject: 'Hello', initialBody: '<p>edited</p>' }, minimized: false, maximized: false },
    ]);
  });

  it('keeps large pasted images out of the stored copy and says so once', async () => {
    const store = await loadStore();
    const { useToast } = await import('@/ui/toast');
    const image = `<img src="data:image/png;base64,${'A'.repeat(70_000)}">`;
    const id = store.open({ ...ctx(), initialSubject: 'Photos', initialBody: `<p>Look</p><p>${image}</p><p><img src="data:image/png;base64,AAAA"></p>` });
    await Promise.resolve();
    const stored = JSON.parse(localStorage.getItem('compose_windows_v1')!)[0].context.initialBody;
    expect(stored).toBe('<p>Look</p><p></p><p><img src="data:image/png;base64,AAAA"></p>');
    store.find(id)!.context.initialSubject = 'Photos!';
    await Promise.resolve();
    expect(useToast().toasts.value.filter((toast) => toast.title === 'Not kept for a reload')).toHaveLength(1);
  });

  it('keeps the windows that fit when the storage is full, and warns about the others', async () => {
    const store = await loadStore();
    const { useToast } = await import('@/ui/toast');
    store.open({ ...ctx(), initialSubject: 'Small', initialBody: '<p>a</p>' });
    store.open({ ...ctx(), initialSubject: 'Huge', initialBody: `<p>${'x'.repeat(5000)}</p>` });
    const real = localStorage.setItem.bind(localStorage);
    const setItem = vi.spyOn(localStorage, 'setItem').mockImplementation((key: string, value: string) => {
      if (value.length > 4000) throw new DOMException('full', 'QuotaExceededError');
      real(key, value);
    });
    store.find(1)!.context.initialBody = '<p>ab</p>';
    await Promise.resolve();
    setItem.mockRestore();
    expect(JSON.parse(localStorage.getItem('compose_windows_v1')!).map((win: { id: number }) => win.id)).toEqual([1]);
    expect(useToast().toasts.value.map((toast) => toast.message)).toContain("“Huge” cannot be kept for a reload: the browser's storage is full. Save it as a draft to keep it.");
  });

  it('keeps the name of a file still uploading when the storage cannot take its bytes', async () => {
    const store = await loadStore();
    const data = 'A'.repeat(6000);
    store.open({ ...ctx(), initialSubject: 'Upload', pendingUploads: [{ name: 'scan.pdf', size: 4500, type: 'application/pdf', data }] });
    await Promise.resolve();
    expect(JSON.parse(localStorage.getItem('compose_windows_v1')!)[0].context.pendingUploads[0].data).toBe(data);
    const real = localStorage.setItem.bind(localStorage);
    const setItem = vi.spyOn(localStorage, 'setItem').mockImplementation((key: string, value: string) => {
      if (value.length > 4000) throw new DOMException('full', 'QuotaExceededError');
      real(key, value);
    });
    store.find(1)!.context.initialSubject = 'Upload!';
    await Promise.resolve();
    setItem.mockRestore();
    const stored = JSON.parse(localStorage.getItem('compose_windows_v1')!)[0].context;
    expect([stored.initialSubject, stored.pendingUploads]).toEqual(['Upload!', [{ name: 'scan.pdf', size: 4500, type: 'application/pdf' }]]);
  });

  it('writes the edits a window still holds back when the page goes away', async () => {
    const store = await loadStore();
    const { registerPendingEdits } = await import('./compose-windows');
    const id = store.open(ctx());
    await Promise.resolve();
    registerPendingEdits(() => (store.find(id)!.context.initialBody = '<p>last words</p>'));
    window.dispatchEvent(new Event('pagehide'));
    expect(JSON.parse(localStorage.getItem('compose_windows_v1')!)[0].context.initialBody).toBe('<p>last words</p>');
  });

  it('keeps its own copy of the opening context', async () => {
    const store = await loadStore();
    const context = { ...ctx(), initialTo: [{ email: 'a@x.example' }] };
    const id = store.open(context);
    context.initialTo[0].email = 'changed@x.example';
    expect(store.find(id)!.context.initialTo).toEqual([{ email: 'a@x.example' }]);
  });

  it('minimizes, restores and maximizes as one state', async () => {
    const store = await loadStore();
    const id = store.open(ctx());
    const state = () => ({ minimized: store.find(id)!.minimized, maximized: store.find(id)!.maximized });
    store.toggleMaximize(id);
    expect(state()).toEqual({ minimized: false, maximized: true });
    store.minimize(id);
    expect(state()).toEqual({ minimized: true, maximized: false });
    store.toggleMaximize(id);
    expect(state()).toEqual({ minimized: false, maximized: true });
    store.toggleMaximize(id);
    store.minimize(id);
    store.restore(id);
    expect(state()).toEqual({ minimized: false, maximized: false });
  });

  it('comes back after a reload with the same windows and ids', async () => {
    const before = await loadStore();
    before.open(ctx());
    before.open({ ...ctx('mb2'), initialSubject: 'Kept' });
    before.close(1);
    await Promise.resolve();
    const saved = { compose_windows_v1: localStorage.getItem('compose_windows_v1')!, compose_next_id_v1: localStorage.getItem('compose_next_id_v1')! };
    const after = await loadStore(saved);
    expect(after.windows.map((win) => [win.id, win.context.initialSubject])).toEqual([[2, 'Kept']]);
    expect(after.open(ctx())).toBe(3);
  });

  it('sets the windows aside on an account change, keeps them through a reload and brings them back with their account', async () => {
    const store = await loadStore();
    store.open({ ...ctx(), initialSubject: 'For Ann' });
    store.open({ ...ctx(), initialSubject: 'Also Ann' });
    const { composeAccountChanged } = await import('@/data/accounts/compose-windows');
    const { useToast } = await import('@/ui/toast');
    const toasts = () => useToast().toasts.value.map((toast) => toast.message);

    composeAccountChanged({ leaving: 'ann@x.io', arriving: 'bob@x.io', signedOut: [] });
    expect(store.windows.map((win) => win.heldFor)).toEqual(['ann@x.io', 'ann@x.io']);
    expect(toasts().at(-1)).toBe('Unsent messages of ann@x.io (2) stay on this device. They open again when you switch back to that account.');
    store.open({ ...ctx('mb-bob'), initialSubject: 'For Bob' });
    await Promise.resolve();

    // Ann signs out while Bob is in use: her windows stay, and the screen says so.
    composeAccountChanged({ leaving: null, arriving: null, signedOut: ['ANN@x.io'] });
    expect(toasts().at(-1)).toBe('Unsent messages of ANN@x.io (2) stay on this device. They open again when you sign in to that account.');

    const saved = { compose_windows_v1: localStorage.getItem('compose_windows_v1')!, compose_next_id_v1: localStorage.getItem('compose_next_id_v1')! };
    const after = await loadStore(saved);
    // The change reloaded the page: the page that loads says it again, once.
    const { showCarriedNotices } = await import('./keeper/account-notices');
    const { useToast: toastAfter } = await import('@/ui/toast');
    showCarriedNotices();
    showCarriedNotices();
    expect(toastAfter().toasts.value.map((toast) => toast.message)).toEqual([
      'Unsent messages of ann@x.io (2) stay on this device. They open again when you switch back to that account.',
      'Unsent messages of ANN@x.io (2) stay on this device. They open again when you sign in to that account.',
    ]);
    expect(after.windows.map((win) => [win.context.initialSubject, win.heldFor])).toEqual([
      ['For Ann', 'ann@x.io'],
      ['Also Ann', 'ann@x.io'],
      ['For Bob', undefined],
    ]);
    const { composeAccountChanged: changedAfter } = await import('@/data/accounts/compose-windows');
    changedAfter({ leaving: 'bob@x.io', arriving: 'Ann@X.io', signedOut: [] });
    expect(after.windows.map((win) => [win.context.initialSubject, win.heldFor])).toEqual([
      ['For Ann', undefined],
      ['Also Ann', undefined],
      ['For Bob', 'bob@x.io'],
    ]);
  });
});
