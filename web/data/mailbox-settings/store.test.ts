import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, mailApi } from '@/api';
import { settingsCacheKey } from './defaults';
import { useMailboxSettings } from './store';
import type { MailboxSettings, OfflineSettings } from './types';

vi.mock('@/ui/toast', () => ({ useToast: () => ({ error: vi.fn() }) }));

// Stores live for the page, so every test takes a mailbox id of its own.
let counter = 0;
function freshId(): string {
  counter += 1;
  return `mb-${counter}`;
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function cached(id: string): MailboxSettings {
  return JSON.parse(localStorage.getItem(settingsCacheKey(id)) ?? 'null') as MailboxSettings;
}

const OFFLINE: OfflineSettings = { enabled: true, mode: 'full', syncDays: 90, downloadAttachments: true };

function replyWith(settings: Record<string, unknown>) {
  return Promise.resolve({ settings });
}

beforeEach(() => {
  localStorage.clear();
  delete (window as { ShellBridge?: unknown }).ShellBridge;
});

afterEach(() => {
  vi.restoreAllMocks();
  delete (window as { ShellBridge?: unknown }).ShellBridge;
});

describe('a mailbox store starts from its cache', () => {
  it.each([
    ['desktop without cache', true, null, { enabled: true, syncDays: 30, downloadAttachments: false }],
    ['web without cache', false, null, undefined],
    ['desktop with a cached choice', true, { offline: OFFLINE }, OFFLINE],
    ['unreadable cache on the desktop', true, '{not json', { enabled: true, syncDays: 30, downloadAttachments: false }],
  ])('%s', (_name, desktop, cache, offline) => {
    if (desktop) (window as { ShellBridge?: unknown }).ShellBridge = {};
    const id = freshId();
    if (cache !== null) {
      localStorage.setItem(settingsCacheKey(id), typeof cache === 'string' ? cache : JSON.stringify(cache));
    }
    const store = useMailboxSettings(id);
    expect(store.settings.value.offline).toEqual(offline);
    expect(store.settings.value.mailboxId).toBe(id);
    expect(store.settings.value.pageSize).toBe(50);
    // Nothing is written back until something changes.
    if (cache === null) expect(localStorage.getItem(settingsCacheKey(id))).toBeNull();
  });

  it('overlays the cached record on the defaults and keeps one store per mailbox', () => {
    const id = freshId();
    localStorage.setItem(settingsCacheKey(id), JSON.stringify({ density: 'compact', custom: 7 }));
    const store = useMailboxSettings(id);
    expect(store.settings.value).toMatchObject({ density: 'compact', custom: 7, readingPane: 'none' });
    expect(useMailboxSettings(id)).toBe(store);
    expect(useMailboxSettings()).toBe(useMailboxSettings(null));
  });

  it('gives every store its own copy of the nested defaults', () => {
    const a = useMailboxSettings(freshId());
    const b = useMailboxSettings(freshId());
    a.settings.value.starsInUse.push('red-bang');
    expect(b.settings.value.starsInUse).toEqual(['yellow-star']);
  });
});

describe('ensureLoaded', () => {
  it('shares one request between callers and overlays the reply on the defaults', async () => {
    const id = freshId();
    localStorage.setItem(settingsCacheKey(id), JSON.stringify({ offline: OFFLINE, density: 'cosy' }));
    const reply = deferred<{ settings: Record<string, unknown> }>();
    const get = vi.spyOn(mailApi, 'getUserSettings').mockReturnValue(reply.promise);
    const store = useMailboxSettings(id);

    const first = store.ensureLoaded();
    const second = store.ensureLoaded();
    expect(store.loading.value).toBe(true);
    // The reply lacks pageSize and carries a stray device-local field.
    reply.resolve({ settings: { density: 'compact', offline: { enabled: false }, swipeLeft: 'archive' } });
    await Promise.all([first, second]);

    expect(get).toHaveBeenCalledTimes(1);
    expect(store.settings.value).toMatchObject({ density: 'compact', pageSize: 50, swipeLeft: 'archive', offline: OFFLINE, mailboxId: id });
    expect(cached(id)).toMatchObject({ density: 'compact', offline: OFFLINE });
    expect(store.loaded.value).toBe(true);
    await store.ensureLoaded();
    expect(get).toHaveBeenCalledTimes(1);
  });

  it('keeps the record after a failed load and tries again on the next call', async () => {
    const id = freshId();
    localStorage.setItem(settingsCacheKey(id), JSON.stringify({ density: 'cosy' }));
    const get = vi
      .spyOn(mailApi, 'getUserSettings')
      .mockRejectedValueOnce(new ApiError('Service down', 503))
      .mockReturnValueOnce(replyWith({ density: 'compact' }));
    const store = useMailboxSettings(id);

    await store.ensureLoaded();
    expect(store.error.value).toBe('Service down');
    // The record is only this device's copy: the screens must know it is not the service's.
    expect(store.loadError.value).toBe('Service down');
    expect(store.loaded.value).toBe(true);
    expect(store.settings.value.density).toBe('cosy');

    await store.ensureLoaded();
    expect(get).toHaveBeenCalledTimes(2);
    expect(store.error.value).toBeNull();
    expect(store.loadError.value).toBeNull();
    expect(store.settings.value.density).toBe('compact');
  });

  it('reports a failure without a message in its own words, and does nothing without a mailbox', async () => {
    vi.spyOn(mailApi, 'getUserSettings').mockRejectedValue(new Error(''));
    const store = useMailboxSettings(freshId());
    await store.ensureLoaded();
    expect(store.error.value).toBe('Failed to load settings');

    await useMailboxSettings().ensureLoaded();
    expect(mailApi.getUserSettings).toHaveBeenCalledTimes(1);
  });
});

describe('save', () => {
  it('keeps the device-local part on the device', async () => {
    const id = freshId();
    const put = vi.spyOn(mailApi, 'updateUserSettings');
    const store = useMailboxSettings(id);

    await store.save({ offline: OFFLINE });

    expect(put).not.toHaveBeenCalled();
    expect(store.settings.value.offline).toEqual(OFFLINE);
    expect(cached(id).offline).toEqual(OFFLINE);
  });

  it('sends only the service fields and keeps the new offline part after the reply', async () => {
    const id = freshId();
    const put = vi.spyOn(mailApi, 'updateUserSettings').mockReturnValue(replyWith({ density: 'compact' }));
    const store = useMailboxSettings(id);

    const saving = store.save({ density: 'compact', offline: OFFLINE });
    expect(store.saving.value).toBe(true);
    await saving;

    expect(put).toHaveBeenCalledWith(id, { density: 'compact' });
    expect(store.settings.value).toMatchObject({ density: 'compact', offline: OFFLINE, mailboxId: id });
    expect(cached(id)).toMatchObject({ density: 'compact', offline: OFFLINE });
    expect(store.saving.value).toBe(false);
  });

  it('rethrows a refusal with its message and puts the stored value back, on the device too', async () => {
    vi.spyOn(mailApi, 'updateUserSettings').mockRejectedValue(new ApiError('Invalid density', 400));
    const id = freshId();
    const store = useMailboxSettings(id);
    const before = store.settings.value.density;
    const saving = store.save({ density: 'tiny' });
    // Shown at once, while the service is asked.
    expect(store.settings.value.density).toBe('tiny');
    await expect(saving).rejects.toThrow('Invalid density');
    expect(store.error.value).toBe('Invalid density');
    // A refused save says nothing about whether the record was read.
    expect(store.loadError.value).toBeNull();
    expect(store.settings.value.density).toBe(before);
    expect(JSON.stringify(cached(id) ?? {})).not.toContain('tiny');
    expect(store.saving.value).toBe(false);
  });

  it('reads the record again when a save got no answer, rather than putting the old value back', async () => {
    const lost = Object.assign(new ApiError('Network error or server unavailable'), { outcome: 'unknown' as const });
    vi.spyOn(mailApi, 'updateUserSettings').mockRejectedValue(lost);
    const load = vi.spyOn(mailApi, 'getUserSettings').mockImplementation(() => replyWith({ density: 'compact' }));
    const id = freshId();
    const store = useMailboxSettings(id);
    await store.ensureLoaded();
    load.mockImplementation(() => replyWith({ density: 'tiny' }));
    await expect(store.save({ density: 'tiny' })).rejects.toBe(lost);
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(2));
    await store.ensureLoaded();
    // The service made the change: the screen and the device's copy say so.
    expect(store.settings.value.density).toBe('tiny');
    expect(cached(id).density).toBe('tiny');
  });

  it('applies overlapping saves in order, so an older reply cannot undo a newer field', async () => {
    const id = freshId();
    const replies = [deferred<{ settings: Record<string, unknown> }>(), deferred<{ settings: Record<string, unknown> }>()];
    const put = vi
      .spyOn(mailApi, 'updateUserSettings')
      .mockReturnValueOnce(replies[0].promise)
      .mockReturnValueOnce(replies[1].promise);
    const store = useMailboxSettings(id);

    const first = store.save({ density: 'compact' });
    const second = store.save({ readingPane: 'right' });
    await Promise.resolve();
    // The second request waits for the first reply.
    expect(put).toHaveBeenCalledTimes(1);

    // The first reply knows nothing of the reading pane yet.
    replies[0].resolve({ settings: { density: 'compact' } });
    await first;
    expect(store.settings.value.readingPane).toBe('right');
    expect(cached(id).readingPane).toBe('right');
    expect(store.saving.value).toBe(true);
    await vi.waitFor(() => expect(put).toHaveBeenCalledTimes(2));

    replies[1].resolve({ settings: { density: 'compact', readingPane: 'right' } });
    await second;
    expect(store.settings.value).toMatchObject({ density: 'compact', readingPane: 'right' });
    expect(store.saving.value).toBe(false);
  });

  it('loads only after a save in flight, so the loaded record cannot undo it', async () => {
    const saved = deferred<{ settings: Record<string, unknown> }>();
    vi.spyOn(mailApi, 'updateUserSettings').mockReturnValue(saved.promise);
    const get = vi.spyOn(mailApi, 'getUserSettings').mockImplementation(() => replyWith({ density: 'compact' }));
    const store = useMailboxSettings(freshId());

    const saving = store.save({ density: 'compact' });
    const loading = store.ensureLoaded();
    await Promise.resolve();
    expect(get).not.toHaveBeenCalled();
    saved.resolve({ settings: { density: 'compact' } });
    await Promise.all([saving, loading]);
    expect(get).toHaveBeenCalledTimes(1);
    expect(store.settings.value.density).toBe('compact');
  });

  it('writes no cache and sends nothing without a mailbox id', async () => {
    const put = vi.spyOn(mailApi, 'updateUserSettings');
    const store = useMailboxSettings();
    await store.save({ density: 'compact' });
    expect(store.settings.value.density).toBe('compact');
    expect(put).not.toHaveBeenCalled();
    expect(localStorage.length).toBe(0);
  });
});

describe('update', () => {
  it('shows the change at once and rolls it back when the service refuses it', async () => {
    const id = freshId();
    const reply = deferred<{ settings: Record<string, unknown> }>();
    vi.spyOn(mailApi, 'updateUserSettings').mockReturnValue(reply.promise);
    const store = useMailboxSettings(id);

    const outcome = store.update({ density: 'compact', offline: OFFLINE });
    expect(store.settings.value.density).toBe('compact');
    expect(cached(id).density).toBe('compact');

    reply.reject(new ApiError('Not allowed', 403));
    await expect(outcome).rejects.toThrow('Not allowed');
    expect(store.settings.value.density).toBe('default');
    expect(cached(id).density).toBe('default');
    // The device-local part was never the service's to refuse.
    expect(store.settings.value.offline).toEqual(OFFLINE);
    expect(store.error.value).toBe('Not allowed');
  });

  it('keeps a newer change of the same field when an older update is refused', async () => {
    const replies = [deferred<{ settings: Record<string, unknown> }>(), deferred<{ settings: Record<string, unknown> }>()];
    vi.spyOn(mailApi, 'updateUserSettings')
      .mockReturnValueOnce(replies[0].promise)
      .mockReturnValueOnce(replies[1].promise);
    const store = useMailboxSettings(freshId());

    const older = store.update({ density: 'compact' });
    const newer = store.update({ density: 'cosy' });
    replies[0].reject(new ApiError('Busy', 503));
    await expect(older).rejects.toThrow('Busy');
    expect(store.settings.value.density).toBe('cosy');

    replies[1].resolve({ settings: { density: 'cosy' } });
    await newer;
    expect(store.settings.value.density).toBe('cosy');
  });

  it('does not leave an unhandled rejection for callers that do not wait', async () => {
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    vi.spyOn(mailApi, 'updateUserSettings').mockRejectedValue(new ApiError('Busy', 503));
    const store = useMailboxSettings(freshId());
    void store.update({ density: 'compact' });
    await new Promise((resolve) => setTimeout(resolve, 0));
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
    expect(store.settings.value.density).toBe('default');
  });
});

describe('signatures and templates', () => {
  it.each([
    ['a list', [{ id: 'sig_1', name: 'Work', html: '<p>A</p>' }], 1],
    ['no list', 'broken', 0],
  ])('read %s', (_name, value, length) => {
    const id = freshId();
    localStorage.setItem(settingsCacheKey(id), JSON.stringify({ signatures: value, templates: value }));
    const store = useMailboxSettings(id);
    expect(store.signatures.value).toHaveLength(length);
    expect(store.templates.value).toHaveLength(length);
  });
});
