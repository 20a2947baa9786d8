import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { reactive, ref } from 'vue';

const api = vi.hoisted(() => ({ getMessages: vi.fn(), getUserSettings: vi.fn(), updateUserSettings: vi.fn() }));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));

const archive = vi.hoisted(() => ({
  available: true,
  lastError: null as unknown as { value: string | null },
  defaultFolder: vi.fn(),
  pickFolder: vi.fn(),
  moveRoot: vi.fn(),
  rebuildIndex: vi.fn(),
}));
type PanelBackfillState = { running: boolean; done: number; total: number; missing: number; unreadFolders: string[]; retryAt: number };
const backfill = vi.hoisted(() => ({ state: null as unknown as PanelBackfillState, start: vi.fn() }));
vi.mock('@/data/archive', () => ({ useMailArchive: () => archive, useArchiveBackfill: () => backfill }));

import { useMailboxSettings, type OfflineSettings } from '@/data/mailbox-settings';
import { i18n } from '@/i18n';
import { useConfirmation } from '@/ui/confirmation';
import { freshMailboxId } from '@/data/offline/test-fixture';
import OfflineSettingsPanel from './OfflineSettingsPanel.vue';

const button = (wrapper: ReturnType<typeof mount>, action: string) => wrapper.get(`[data-action="${action}"]`);
const panelMessage = (wrapper: ReturnType<typeof mount>) => wrapper.find('[data-part="panel-message"]');

async function mountPanel(offline?: OfflineSettings, options: { desktop?: boolean } = {}) {
  const mailboxId = freshMailboxId();
  if (options.desktop) (window as unknown as { ShellBridge: unknown }).ShellBridge = { invoke: vi.fn(async () => null) };
  if (offline) await useMailboxSettings(mailboxId).save({ offline });
  const wrapper = mount(OfflineSettingsPanel, { props: { mailboxId }, global: { plugins: [i18n] } });
  await flushPromises();
  const stored = () => useMailboxSettings(mailboxId).settings.value.offline;
  return { wrapper, mailboxId, stored };
}

const ARCHIVE_OFF: OfflineSettings = { enabled: true, syncDays: 30, downloadAttachments: false };
const WITH_FOLDER: OfflineSettings = {
  ...ARCHIVE_OFF,
  mode: 'full',
  archive: { enabled: true, folderPath: '/home/u/Mail', format: 'eml', mirrorFolders: true },
};

beforeEach(() => {
  api.getUserSettings.mockRejectedValue(new Error('offline'));
  archive.available = true;
  archive.lastError = ref<string | null>(null);
  for (const fn of [archive.defaultFolder, archive.pickFolder, archive.moveRoot, archive.rebuildIndex, backfill.start]) fn.mockReset();
  backfill.state = reactive({ running: false, done: 0, total: 0, missing: 0, unreadFolders: [], retryAt: 0 });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  delete (window as unknown as { ShellBridge?: unknown }).ShellBridge;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('offline controls', () => {
  it('stores each change at once, never sending it to the service', async () => {
    const { wrapper, stored } = await mountPanel(ARCHIVE_OFF);
    await wrapper.get('#offline-sync-window').setValue('all');
    expect(stored()).toMatchObject({ enabled: true, mode: 'full' });
    expect(wrapper.find('[data-part="full-note"]').exists()).toBe(true);
    expect((wrapper.get('#offline-sync-window').element as HTMLSelectElement).value).toBe('all');

    await wrapper.get('#offline-sync-window').setValue('90');
    expect(stored()).toMatchObject({ syncDays: 90, mode: 'recent' });
    await wrapper.get('#offline-enabled').trigger('click');
    expect(stored()).toMatchObject({ enabled: false, mode: 'online-only', syncDays: 90 });
    expect(wrapper.get('[data-part="offline-options"]').attributes('inert')).toBeDefined();
    expect(button(wrapper, 'refresh-cache').attributes('disabled')).toBeDefined();
    expect(api.updateUserSettings).not.toHaveBeenCalled();
  });

  it('shows a failed refresh in red for three seconds', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    api.getMessages.mockRejectedValue(new Error('Service unavailable'));
    const { wrapper } = await mountPanel(ARCHIVE_OFF);
    await button(wrapper, 'refresh-cache').trigger('click');
    await vi.waitFor(() => expect(panelMessage(wrapper).exists()).toBe(true));
    expect(panelMessage(wrapper).text()).toBe('Service unavailable');
    expect(panelMessage(wrapper).attributes('data-kind')).toBe('error');
    await vi.advanceTimersByTimeAsync(2900);
    expect(panelMessage(wrapper).exists()).toBe(true);
    await vi.advanceTimersByTimeAsync(200);
    expect(panelMessage(wrapper).exists()).toBe(false);
  });

  it.each([
    { offline: ARCHIVE_OFF, said: 'Offline data cleared: messages, bodies, attachments, folders and labels are gone from this device.' },
    { offline: WITH_FOLDER, said: 'Offline data cleared. Your archive folder /home/u/Mail and its .eml files stay as they are.' },
  ])('clearing says what went and what stays ($offline.archive.folderPath)', async ({ offline, said }) => {
    const { wrapper } = await mountPanel(offline);
    await button(wrapper, 'clear-cache').trigger('click');
    await vi.waitFor(() => expect(panelMessage(wrapper).text()).toBe(said));
  });
});

describe('archive controls', () => {
  it('switching on takes the default folder without asking', async () => {
    archive.defaultFolder.mockResolvedValue('/home/u/Documents/Velmora Mail');
    const { wrapper, stored } = await mountPanel(ARCHIVE_OFF, { desktop: true });
    await wrapper.get('#archive-enabled').trigger('click');
    await flushPromises();
    expect(archive.pickFolder).not.toHaveBeenCalled();
    expect(stored()?.archive).toEqual({ enabled: true, folderPath: '/home/u/Documents/Velmora Mail', format: 'eml', mirrorFolders: true });
  });

  it('without a default folder asks, and a declined picker leaves the archive off', async () => {
    archive.defaultFolder.mockResolvedValue(null);
    archive.pickFolder.mockResolvedValue(null);
    const { wrapper, stored } = await mountPanel(ARCHIVE_OFF);
    await wrapper.get('#archive-enabled').trigger('click');
    await flushPromises();
    expect(archive.pickFolder).toHaveBeenCalledTimes(1);
    expect(stored()?.archive).toBeUndefined();
    expect(wrapper.get('#archive-enabled').attributes('aria-checked')).toBe('false');
  });

  it.each([
    {
      name: 'a move that left files behind keeps the old folder and says what did not move',
      report: { complete: false, moved: 3, alreadyThere: 0, notMoved: [{ path: 'me/inbox/2024/a.eml', reason: 'disk full' }] },
      folder: '/home/u/Mail',
      text: '3 files moved, 1 could not be moved (me/inbox/2024/a.eml: disk full). The folder was not changed — choose the new folder again to finish.',
      kind: 'error',
    },
    {
      name: 'a refused move keeps the old folder',
      report: { complete: false, moved: 0, alreadyThere: 0, notMoved: [] },
      folder: '/home/u/Mail',
      text: 'Could not move the saved emails — folder was not changed',
      kind: 'error',
    },
    {
      name: 'a complete move takes the new folder and tells what was already there',
      report: { complete: true, moved: 5, alreadyThere: 2, notMoved: [] },
      folder: '/media/usb/Mail',
      text: 'Saved emails moved to the new folder: 5 files moved, 2 were already there.',
      kind: 'success',
    },
  ])('changing the folder: $name', async ({ report, folder, text, kind }) => {
    archive.pickFolder.mockResolvedValue('/media/usb/Mail');
    archive.moveRoot.mockResolvedValue(report);
    const { wrapper, stored } = await mountPanel(WITH_FOLDER, { desktop: true });
    expect(button(wrapper, 'choose-folder').text()).toBe('Change…');
    const asked = vi.spyOn(useConfirmation(), 'showConfirmation').mockResolvedValue(true);
    await button(wrapper, 'choose-folder').trigger('click');
    await flushPromises();
    expect(asked).toHaveBeenCalledWith(expect.objectContaining({
      message: "This account's archive folder and index move from /home/u/Mail to /media/usb/Mail. Other accounts' archives and other files in /home/u/Mail stay where they are.",
    }));
    expect(archive.moveRoot).toHaveBeenCalledWith('/home/u/Mail', '/media/usb/Mail');
    expect(stored()?.archive?.folderPath).toBe(folder);
    expect(panelMessage(wrapper).text()).toBe(text);
    expect(panelMessage(wrapper).attributes('data-kind')).toBe(kind);
  });

  it.each([
    { answer: true, folder: '/media/usb/Mail', text: 'The archive now uses /media/usb/Mail. Nothing was moved from /home/u/Mail.' },
    { answer: false, folder: '/home/u/Mail', text: null },
  ])('an old folder that cannot be read is said so, and the new one is taken only when the user agrees ($answer)', async ({ answer, folder, text }) => {
    archive.pickFolder.mockResolvedValue('/media/usb/Mail');
    archive.moveRoot.mockResolvedValue({ complete: false, moved: 0, alreadyThere: 0, notMoved: [], unreadable: 'forbidden path: /home/u/Mail' });
    const { wrapper, stored } = await mountPanel(WITH_FOLDER, { desktop: true });
    const asked = vi.spyOn(useConfirmation(), 'showConfirmation').mockResolvedValueOnce(true).mockResolvedValueOnce(answer);
    await button(wrapper, 'choose-folder').trigger('click');
    await flushPromises();
    expect(asked).toHaveBeenLastCalledWith(expect.objectContaining({
      title: 'The current archive folder cannot be read',
      message: expect.stringContaining('/home/u/Mail cannot be read (forbidden path: /home/u/Mail), so nothing can be moved from it.'),
    }));
    expect(stored()?.archive?.folderPath).toBe(folder);
    if (text) expect(panelMessage(wrapper).text()).toBe(text);
    else expect(wrapper.find('[data-part="panel-message"]').exists()).toBe(false);
  });

  it('asks before moving, and a no moves nothing and keeps the folder', async () => {
    archive.pickFolder.mockResolvedValue('/media/usb/Mail');
    const { wrapper, stored } = await mountPanel(WITH_FOLDER, { desktop: true });
    vi.spyOn(useConfirmation(), 'showConfirmation').mockResolvedValue(false);
    await button(wrapper, 'choose-folder').trigger('click');
    await flushPromises();
    expect(archive.moveRoot).not.toHaveBeenCalled();
    expect(stored()?.archive?.folderPath).toBe('/home/u/Mail');
  });

  it('shows what the last backfill left behind and when it tries again', async () => {
    const { wrapper } = await mountPanel(WITH_FOLDER, { desktop: true });
    expect(wrapper.find('[data-part="backfill-gaps"]').exists()).toBe(false);
    const retryAt = new Date(2026, 2, 2, 9, 30).getTime();
    Object.assign(backfill.state, { missing: 12, unreadFolders: ['inbox', 'spam'], retryAt });
    await flushPromises();
    expect(wrapper.get('[data-part="backfill-gaps"]').text()).toBe(
      `12 emails are not archived yet. Folders not read to the end: Inbox, Spam. Next try at ${new Date(retryAt).toLocaleTimeString()}.`,
    );
  });

  it('offers the desktop buttons with a folder set, and starts the backfill once', async () => {
    const { wrapper, mailboxId } = await mountPanel(WITH_FOLDER, { desktop: true });
    await button(wrapper, 'download-all').trigger('click');
    expect(backfill.start).toHaveBeenCalledWith(mailboxId);
    backfill.state.running = true;
    backfill.state.done = 1200;
    backfill.state.total = 3400;
    await flushPromises();
    expect(button(wrapper, 'download-all').text()).toBe(`Saving… ${(1200).toLocaleString()} of ${(3400).toLocaleString()}`);
    expect(button(wrapper, 'download-all').attributes('disabled')).toBeDefined();
    expect(wrapper.text()).toContain('Emails are saved as standard .eml files under /home/u/Mail.');
  });

  it.each([
    { rebuilt: true, error: null, text: 'Index rebuilt from the .eml files' },
    { rebuilt: false, error: 'rebuildIndex: forbidden path: /x', text: 'rebuildIndex: forbidden path: /x' },
    { rebuilt: false, error: null, text: 'Rebuild failed' },
  ])('rebuilding the index reports $text', async ({ rebuilt, error, text }) => {
    archive.rebuildIndex.mockImplementation(async () => {
      archive.lastError.value = error;
      return rebuilt;
    });
    const { wrapper } = await mountPanel(WITH_FOLDER, { desktop: true });
    await button(wrapper, 'rebuild-index').trigger('click');
    await flushPromises();
    expect(panelMessage(wrapper).text()).toBe(text);
  });

  it('reports a folder the file manager could not open', async () => {
    const { wrapper } = await mountPanel(WITH_FOLDER, { desktop: true });
    (window as unknown as { ShellBridge: { invoke: () => Promise<never> } }).ShellBridge.invoke = () => Promise.reject('cannot reveal');
    await button(wrapper, 'reveal-folder').trigger('click');
    await flushPromises();
    expect(panelMessage(wrapper).text()).toBe('Could not open the folder');
  });

  it('has no desktop buttons outside the shell, and only a note where no folder can be written', async () => {
    const web = await mountPanel(WITH_FOLDER);
    expect(web.wrapper.find('[data-action="reveal-folder"]').exists()).toBe(false);
    expect(web.wrapper.find('#archive-enabled').exists()).toBe(true);

    archive.available = false;
    const none = await mountPanel(WITH_FOLDER);
    expect(none.wrapper.find('#archive-enabled').exists()).toBe(false);
    expect(none.wrapper.get('[data-part="archive-unavailable"]').text()).toBe(
      "Folder archive is available in our desktop app and in Chrome / Edge. Your current browser doesn't support saving files to a chosen folder yet.",
    );
  });
});
