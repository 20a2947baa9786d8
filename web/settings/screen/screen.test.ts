import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { createMemoryHistory, createRouter } from 'vue-router';
import { ApiError, mailApi } from '@/api';
import { settingsCacheKey, useMailboxSettings } from '@/data/mailbox-settings';
import { i18n } from '@/i18n';
import { useToast } from '@/ui/toast';
import { LOOK_FIELDS } from '../lookfeel/look-options';
import SettingsView from '../SettingsView.vue';
import { openingSection, queryWithSection, shownSection } from './address';
import { createSavePath } from './save-path';
import { SETTINGS_SECTIONS, availableSettingsSections, registerSettingsSection, unregisterSettingsSection } from './sections';

const toast = useToast();
let mailbox = 0;
const freshMailbox = () => `mb-screen-${(mailbox += 1)}`;

beforeEach(() => {
  localStorage.clear();
  toast.clear();
  vi.spyOn(mailApi, 'getUserSettings').mockResolvedValue({ settings: {} });
  vi.spyOn(mailApi, 'getQuota').mockResolvedValue({ usedBytes: 0, limitBytes: 0, usedPercent: 0 });
});
afterEach(() => vi.restoreAllMocks());

describe('choosing the section from the address', () => {
  it.each([
    ['no parameter', {}, 'profile', false, 'profile'],
    ['an empty parameter', { settingsSection: '' }, 'profile', false, 'profile'],
    ['a listed section', { settingsSection: 'lookfeel' }, 'lookfeel', true, 'lookfeel'],
    ['a misspelt key', { settingsSection: 'lokfeel' }, 'lokfeel', true, 'profile'],
    ['a repeated parameter', { settingsSection: ['updates', 'profile'] }, 'updates', true, 'updates'],
  ])('%s', (_name, query, selectedKey, detailShown, shown) => {
    expect(openingSection(query)).toEqual({ selectedKey, detailShown });
    expect(shownSection(selectedKey)?.key).toBe(shown);
  });

  it('keeps every other parameter when a section is picked', () => {
    expect(queryWithSection({ tool: 'settings', folder: 'sent', settingsSection: 'profile' }, 'updates')).toEqual({
      tool: 'settings',
      folder: 'sent',
      settingsSection: 'updates',
    });
  });

  it('shows the profile for a listed section that is not registered', () => {
    unregisterSettingsSection('keyboard');
    try {
      expect(shownSection('keyboard')?.key).toBe('profile');
    } finally {
      registerSettingsSection('keyboard', () => import('../keyboard/KeyboardView.vue'));
    }
  });

  it('lists registered sections only, in the fixed order, whatever the order of registering', () => {
    const before = availableSettingsSections().map((section) => section.key as string);
    const added = (['blocklist', 'filters'] as const).filter((key) => !before.includes(key));
    for (const key of added) registerSettingsSection(key, async () => ({ template: `<p>${key}</p>` }));
    try {
      const listed = availableSettingsSections();
      expect(listed.map((section) => section.key)).toEqual(
        SETTINGS_SECTIONS.map((entry) => entry.key).filter((key) => before.includes(key) || (added as string[]).includes(key)),
      );
      expect(listed.find((section) => section.key === 'blocklist')?.labelKey).toBe('tools.blocklist');
    } finally {
      for (const key of added) unregisterSettingsSection(key);
    }
  });
});

describe('the save path', () => {
  it.each([
    ['a stored patch', () => Promise.resolve(), [['success', 'Settings saved']], null],
    ['a refusal', () => Promise.reject(new ApiError('Invalid density', 400)), [['error', 'Save failed', 'Invalid density']], 'Invalid density'],
    ['a failure without text', () => Promise.reject(new Error('')), [['error', 'Save failed', '']], ''],
    [
      'a save whose answer was lost',
      () => Promise.reject(Object.assign(new ApiError('Network error or server unavailable'), { outcome: 'unknown' as const })),
      [['warning', 'No answer from the mail service', 'It may have made the change all the same: what you see now is what it holds.']],
      'Network error',
    ],
  ])('reports %s once', async (_name, outcome, reports, rethrown) => {
    const seen: string[][] = [];
    const save = createSavePath(
      { save: vi.fn(outcome) },
      {
        success: (title) => seen.push(['success', title]),
        error: (title, message = '') => seen.push(['error', title, message]),
        warning: (title, message = '') => seen.push(['warning', title, message]),
      },
    );
    const done = save({ density: 'compact' });
    if (rethrown === null) await done;
    else await expect(done).rejects.toThrow(rethrown === '' ? undefined : rethrown);
    expect(seen).toEqual(reports);
  });
});

async function mountScreen(url: string, props: Record<string, unknown>) {
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/webmail', component: { template: '<div />' } }] });
  await router.push(url);
  await router.isReady();
  const replace = vi.spyOn(router, 'replace');
  const push = vi.spyOn(router, 'push');
  const screen = mount(SettingsView, { props, global: { plugins: [i18n, router] }, attachTo: document.body });
  await vi.waitFor(async () => {
    await flushPromises();
    expect(screen.find('[data-section-view]').exists()).toBe(true);
  }, { timeout: 10_000 });
  return { screen, router, replace, push };
}

const user = (mailboxId: string) => ({ email: 'anna@velmora.test', name: 'Anna Berg', domain: 'velmora.test', mailboxId, domainId: 'd1' });

describe('the settings screen', () => {
  it('opens the named section, highlights it and writes a picked one without a history entry', async () => {
    const id = freshMailbox();
    const { screen, router, replace, push } = await mountScreen('/webmail?tool=settings&folder=sent&settingsSection=lookfeel', {
      currentUser: user(id),
      mailboxId: id,
    });
    expect(screen.find('[data-section-view]').attributes('data-section-view')).toBe('lookfeel');
    expect(screen.find('[aria-current="page"]').attributes('data-section')).toBe('lookfeel');
    expect(screen.findAll('[data-section]').map((entry) => entry.attributes('data-section'))).toEqual(
      availableSettingsSections().map((section) => section.key),
    );

    await screen.find('[data-section="updates"]').trigger('click');
    await vi.waitFor(async () => {
      await flushPromises();
      expect(screen.find('[data-section-view]').attributes('data-section-view')).toBe('updates');
    }, { timeout: 10_000 });
    expect(push).not.toHaveBeenCalled();
    expect(replace).toHaveBeenCalledTimes(1);
    expect(router.currentRoute.value.query).toEqual({ tool: 'settings', folder: 'sent', settingsSection: 'updates' });
    expect(mailApi.getUserSettings).toHaveBeenCalledWith(id);
    screen.unmount();
    // The first test loads two section components cold.
  }, 20_000);

  it('shows the profile for an unknown key with nothing highlighted, and the list first without a key', async () => {
    const id = freshMailbox();
    const unknown = await mountScreen('/webmail?tool=settings&settingsSection=nope', { currentUser: user(id) });
    expect(unknown.screen.find('[data-section-view]').attributes('data-section-view')).toBe('profile');
    expect(unknown.screen.find('[aria-current="page"]').exists()).toBe(false);
    expect(unknown.screen.find('header h2').text()).toBe('Profile');
    unknown.screen.unmount();

    const bare = await mountScreen('/webmail?tool=settings', { currentUser: user(id) });
    expect(bare.screen.find('.settings-list').classes()).toContain('block');
    expect(bare.screen.find('.settings-detail').classes()).toContain('hidden');
    await bare.screen.find('[data-section="security"]').trigger('click');
    expect(bare.screen.find('.settings-list').classes()).toContain('hidden');
    await bare.screen.find('[data-testid="settings-back"]').trigger('click');
    expect(bare.screen.find('.settings-list').classes()).toContain('block');
    bare.screen.unmount();
  });

  it('stores a section save through the mailbox store and reports it', async () => {
    const id = freshMailbox();
    const put = vi.spyOn(mailApi, 'updateUserSettings').mockImplementation(async (_id, patch) => ({ settings: patch }));
    const { screen } = await mountScreen('/webmail?tool=settings&settingsSection=lookfeel', { currentUser: user(id), mailboxId: id });
    await screen.find('#look-density-compact').setValue(true);
    const save = screen.find('[data-testid="settings-save"]');
    expect(save.attributes('disabled')).toBeUndefined();
    await save.trigger('click');
    // The store merged at once: the section is clean while the request runs.
    expect(save.attributes('disabled')).toBeDefined();
    await flushPromises();
    // Only the section's own fields travel: another device's changes elsewhere stay on the service.
    // (The swipe fields are absent from the record, and stay absent.)
    expect(Object.keys(put.mock.calls[0][1]).sort()).toEqual(LOOK_FIELDS.filter((field) => !field.startsWith('swipe')).sort());
    expect(put.mock.calls[0][1]).toMatchObject({ density: 'compact' });
    expect(useMailboxSettings(id).settings.value.density).toBe('compact');
    expect(toast.toasts.value.map((entry) => [entry.type, entry.title])).toEqual([['success', 'Settings saved']]);
    screen.unmount();
  });

  it('shows a section of the record only once the service has sent the record, so nothing is saved over it first', async () => {
    const id = freshMailbox();
    let answer!: (reply: { settings: Record<string, unknown> }) => void;
    vi.mocked(mailApi.getUserSettings).mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/webmail', component: { template: '<div />' } }] });
    await router.push('/webmail?tool=settings&settingsSection=lookfeel');
    await router.isReady();
    const screen = mount(SettingsView, { props: { currentUser: user(id), mailboxId: id }, global: { plugins: [i18n, router] }, attachTo: document.body });
    await flushPromises();
    // The defaults are on hand, but a Save on them would overwrite the stored look.
    expect(screen.find('[data-testid="record-loading"]').text()).toBe('Loading…');
    expect(screen.find('[data-testid="settings-save"]').exists()).toBe(false);
    answer({ settings: { density: 'compact' } });
    await vi.waitFor(async () => {
      await flushPromises();
      expect(screen.find('[data-section-view]').attributes('data-section-view')).toBe('lookfeel');
    }, { timeout: 10_000 });
    expect(screen.find<HTMLInputElement>('#look-density-compact').element.checked).toBe(true);
    screen.unmount();
  }, 20_000);

  it('holds back a section of the record until the service has sent the record, and lets the others show', async () => {
    const id = freshMailbox();
    // The device holds an older copy: it must not pass for the service's record.
    localStorage.setItem(settingsCacheKey(id), JSON.stringify({ density: 'compact' }));
    vi.mocked(mailApi.getUserSettings).mockRejectedValueOnce(new ApiError('Store offline', 503)).mockResolvedValueOnce({ settings: { density: 'comfortable' } });
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/webmail', component: { template: '<div />' } }] });
    await router.push('/webmail?tool=settings&settingsSection=lookfeel');
    await router.isReady();
    const screen = mount(SettingsView, { props: { currentUser: user(id), mailboxId: id }, global: { plugins: [i18n, router] }, attachTo: document.body });
    await vi.waitFor(async () => {
      await flushPromises();
      expect(screen.find('[data-testid="load-failed"]').exists()).toBe(true);
    });
    expect(screen.find('[data-testid="load-failed-reason"]').text()).toBe('Store offline');
    expect(screen.find('[data-section-view]').exists()).toBe(false);
    expect(screen.find('[data-testid="settings-save"]').exists()).toBe(false);

    // A section with resources of its own is not held back.
    await screen.find('[data-section="updates"]').trigger('click');
    await vi.waitFor(async () => {
      await flushPromises();
      expect(screen.find('[data-section-view]').attributes('data-section-view')).toBe('updates');
    }, { timeout: 10_000 });

    await screen.find('[data-section="lookfeel"]').trigger('click');
    await flushPromises();
    await screen.find('[data-testid="load-retry"]').trigger('click');
    await vi.waitFor(async () => {
      await flushPromises();
      expect(screen.find('[data-section-view]').attributes('data-section-view')).toBe('lookfeel');
    }, { timeout: 10_000 });
    expect(screen.find<HTMLInputElement>('#look-density-comfortable').element.checked).toBe(true);
    screen.unmount();
  });

  it('reports a refused save, and saves only locally without any mailbox', async () => {
    const id = freshMailbox();
    vi.spyOn(mailApi, 'updateUserSettings').mockRejectedValue(new ApiError('Service down', 503));
    const refused = await mountScreen('/webmail?tool=settings&settingsSection=lookfeel', { currentUser: user(id) });
    await refused.screen.find('#look-split-right').setValue(true);
    await refused.screen.find('[data-testid="settings-save"]').trigger('click');
    await flushPromises();
    expect(toast.toasts.value.map((entry) => [entry.type, entry.title, entry.message])).toEqual([['error', 'Save failed', 'Service down']]);
    // The refused value is taken back: the section shows what the service holds, not a saved look.
    expect(useMailboxSettings(id).settings.value.readingPane).not.toBe('right');
    expect(refused.screen.find<HTMLInputElement>('#look-split-right').element.checked).toBe(false);
    refused.screen.unmount();

    toast.clear();
    vi.mocked(mailApi.updateUserSettings).mockClear();
    const anonymous = await mountScreen('/webmail?tool=settings&settingsSection=lookfeel', { currentUser: user('') });
    await anonymous.screen.find('#look-images-always').setValue(true);
    await anonymous.screen.find('[data-testid="settings-save"]').trigger('click');
    await flushPromises();
    expect(mailApi.updateUserSettings).not.toHaveBeenCalled();
    expect(useMailboxSettings().settings.value.imagesMode).toBe('always');
    expect(toast.toasts.value.map((entry) => entry.title)).toEqual(['Settings saved']);
    anonymous.screen.unmount();
  });
});
