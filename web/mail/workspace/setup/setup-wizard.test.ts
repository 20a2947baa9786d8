import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { ANONYMOUS_MAILBOX } from '@/data/mailbox-key';
import DesktopSetupWizard from './DesktopSetupWizard.vue';
import { SETUP_DONE_KEY, applyArchive, homeRelative, isSetupDone, markSetupDone, selectedSplit, setupSteps } from './setup-wizard';

const store = vi.hoisted(() => ({
  settings: { value: {} as Record<string, unknown> },
  ensureLoaded: vi.fn(async () => {}),
  update: vi.fn(async () => {}),
  save: vi.fn(async () => {}),
}));
vi.mock('@/data/mailbox-settings', async (original) => ({
  ...(await original<typeof import('@/data/mailbox-settings')>()),
  useMailboxSettings: () => store,
}));
const notify = vi.hoisted(() => ({ permission: { value: 'default' }, requestPermission: vi.fn(async () => 'granted') }));
vi.mock('@/data/notifications', () => ({ useNewMailNotifications: () => notify }));
const layout = vi.hoisted(() => ({ value: 'native' }));
vi.mock('@/app/layout', async () => {
  const { ref } = await import('vue');
  const current = ref('native');
  layout.value = 'native';
  Object.defineProperty(layout, 'value', { get: () => current.value, set: (v: string) => void (current.value = v) });
  return { useDesktopLayout: () => ({ available: true, layout: current, setLayout: vi.fn() }) };
});

describe('wizard rules', () => {
  it.each([
    [true, ['appearance', 'split', 'list', 'notify', 'storage']],
    [false, ['appearance', 'split', 'list', 'notify']],
  ])('desktop shell %s has the steps %j', (desktop, steps) => {
    expect(setupSteps(desktop)).toEqual(steps);
  });

  it.each([
    ['absent', () => ({ getItem: () => null, setItem: () => {} }), false],
    ['"1"', () => ({ getItem: () => '1', setItem: () => {} }), true],
    ['unreadable', () => ({ getItem: () => { throw new Error('denied'); }, setItem: () => {} }), true],
    ['no storage', () => null, true],
  ])('a marker that is %s counts as done: %s', (_name, storage, done) => {
    expect(isSetupDone(storage())).toBe(done);
  });

  it('writes "1" as the marker and ignores a storage failure', () => {
    const values = new Map<string, string>();
    markSetupDone({ getItem: () => null, setItem: (k, v) => void values.set(k, v) });
    expect(values.get(SETUP_DONE_KEY)).toBe('1');
    expect(() => markSetupDone({ getItem: () => null, setItem: () => { throw new Error('full'); } })).not.toThrow();
  });

  it.each([
    ['right', 'classic', 'right'],
    ['below', 'modern', 'below'],
    ['none', 'modern', 'right'],
    [undefined, 'modern', 'right'],
    ['none', 'native', 'below'],
    ['', 'standard', 'below'],
  ])('reading pane %j in layout %s selects %s', (pane, layoutName, expected) => {
    expect(selectedSplit(pane, layoutName)).toBe(expected);
  });

  it.each([
    ['/Users/ann/Documents/Velmora Mail', '~/Documents/Velmora Mail'],
    ['C:\\Users\\ann\\Documents\\Velmora Mail', '~\\Documents\\Velmora Mail'],
    ['/home/ann/Documents/Velmora Mail', '~/Documents/Velmora Mail'],
    ['/Volumes/Backup/Mail', '/Volumes/Backup/Mail'],
    ['/Users/ann/Users/bob', '~/Users/bob'],
  ])('%s shows as %s', (path, shown) => {
    expect(homeRelative(path)).toBe(shown);
  });

  describe('applying the archive', () => {
    const base = { desktopShell: true, archiveOn: true, folder: '/home/ann/Mail', offline: undefined };
    it.each([
      ['outside the desktop shell', { desktopShell: false }, false],
      ['switch off', { archiveOn: false }, false],
      ['no folder', { folder: '' }, false],
      ['same folder already on', { offline: { enabled: true, syncDays: 30, downloadAttachments: false, archive: { enabled: true, folderPath: '/home/ann/Mail' } } }, false],
      ['same folder but off', { offline: { enabled: true, syncDays: 7, downloadAttachments: true, archive: { enabled: false, folderPath: '/home/ann/Mail' } } }, true],
      ['a new folder', {}, true],
      ['offline reading switched off before', { offline: { enabled: false, mode: 'online-only' as const, syncDays: 7, downloadAttachments: false } }, true],
    ])('%s → saves %s', async (_name, overrides, saves) => {
      const save = vi.fn(async () => {});
      const startBackfill = vi.fn();
      expect(await applyArchive({ ...base, ...overrides, save, startBackfill })).toBe(saves);
      expect(save).toHaveBeenCalledTimes(saves ? 1 : 0);
      expect(startBackfill).toHaveBeenCalledTimes(saves ? 1 : 0);
      if (saves) {
        const [saved] = save.mock.calls[0] as unknown as [Record<string, unknown>];
        expect(saved).toMatchObject({ archive: { enabled: true, folderPath: '/home/ann/Mail', format: 'eml', mirrorFolders: true } });
        // The offline choices made before stay; a device without any keeps all mail offline.
        const before = (overrides as { offline?: Record<string, unknown> }).offline;
        const { archive: _archive, ...offlineBefore } = before ?? { enabled: true, mode: 'full' };
        expect(saved).toMatchObject(offlineBefore);
      }
    });

    it('a failed save raises and starts no backfill', async () => {
      const startBackfill = vi.fn();
      await expect(applyArchive({ ...base, save: async () => { throw new Error('disk full'); }, startBackfill })).rejects.toThrow('disk full');
      expect(startBackfill).not.toHaveBeenCalled();
    });
  });
});

describe('the wizard on the page', () => {
  beforeEach(() => {
    localStorage.clear();
    store.settings.value = { desktopNotifications: 'off', readingPane: 'none', density: 'default' };
    store.update.mockClear();
    notify.requestPermission.mockClear();
    notify.permission.value = 'default';
    layout.value = 'native';
  });
  afterEach(() => document.body.replaceChildren());

  const mountWizard = async () => {
    const wrapper = mount(DesktopSetupWizard, { props: { mailboxId: ANONYMOUS_MAILBOX }, global: { plugins: [i18n] }, attachTo: document.body });
    await flushPromises();
    return wrapper;
  };

  it('says why a choice the service refused went back, and clears it with the next choice', async () => {
    const wizard = await mountWizard();
    await wizard.get('[data-next]').trigger('click');
    store.update.mockRejectedValueOnce(new Error('Mailbox is locked'));
    await wizard.get('[data-split-option="right"]').trigger('click');
    await flushPromises();
    expect(wizard.get('[data-choice-error]').text()).toBe('Save failed: Mailbox is locked');
    await wizard.get('[data-split-option="below"]').trigger('click');
    await flushPromises();
    expect(wizard.get('[data-choice-error]').text()).toBe('');
    wizard.unmount();
  });

  it('opens on first run in the native layout, walks the four steps and finishes for good', async () => {
    localStorage.setItem('velmora.theme', 'dark');
    const wizard = await mountWizard();
    expect(wizard.get('[data-step-title]').text()).toBe('Appearance');
    expect(localStorage.getItem('velmora.theme')).toBe('system');
    await wizard.get('[data-next]').trigger('click');
    await wizard.get('[data-split-option="right"]').trigger('click');
    expect(store.update).toHaveBeenLastCalledWith({ readingPane: 'right' });
    await wizard.get('[data-next]').trigger('click');
    await wizard.get('[data-density-option="compact"]').trigger('click');
    expect(store.update).toHaveBeenLastCalledWith({ density: 'compact' });
    await wizard.get('[data-next]').trigger('click');
    await flushPromises();
    expect(wizard.get('[data-step-title]').text()).toBe('Notifications');
    await wizard.get('[data-notify-option="new"]').trigger('change');
    expect(store.update).toHaveBeenLastCalledWith({ desktopNotifications: 'new' });
    expect(notify.requestPermission).toHaveBeenCalledTimes(1);
    expect(wizard.get('[data-next]').text()).toBe('Finish');
    await wizard.get('[data-next]').trigger('click');
    await flushPromises();
    expect(wizard.find('.desktop-setup-wizard').exists()).toBe(false);
    expect(localStorage.getItem(SETUP_DONE_KEY)).toBe('1');
    wizard.unmount();
    expect((await mountWizard()).find('.desktop-setup-wizard').exists()).toBe(false);
  });

  it('shows the blocked note while notifications are on and denied; dots go back', async () => {
    store.settings.value = { desktopNotifications: 'important' };
    notify.permission.value = 'denied';
    const wizard = await mountWizard();
    await wizard.get('[data-dot="notify"]').trigger('click');
    expect(wizard.get('[data-notify-denied]').text()).toContain('blocked by the system');
    expect(wizard.find('[data-dot="appearance"]').attributes('data-done')).toBe('');
    await wizard.get('[data-back]').trigger('click');
    expect(wizard.get('[data-step-title]').text()).toBe('Message list');
  });

  it('Skip closes for good; with the marker present, or outside the native layout, it never opens', async () => {
    const first = await mountWizard();
    await first.get('[data-skip]').trigger('click');
    expect(first.find('.desktop-setup-wizard').exists()).toBe(false);
    expect(localStorage.getItem(SETUP_DONE_KEY)).toBe('1');
    first.unmount();

    localStorage.clear();
    layout.value = 'standard';
    const web = await mountWizard();
    expect(web.find('.desktop-setup-wizard').exists()).toBe(false);
    layout.value = 'native';
    await flushPromises();
    expect(web.find('.desktop-setup-wizard').exists()).toBe(true);
  });
});
