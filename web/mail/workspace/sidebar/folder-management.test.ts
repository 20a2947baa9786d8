import { i18n } from '@/i18n';
import { describe, expect, it, vi } from 'vitest';
import { CreateKey } from '@/api/create-key';
import { ref } from 'vue';
import type { MailMessage } from '@/data/offline';
import { message } from '@/data/offline/test-fixture';
import type { CustomFolder } from '../folders';
import { createMailLabelsStore } from '../labels/mail-labels';
import { createFolderManagement, type ManagementServices } from './folder-management';
import { ANONYMOUS_MAILBOX } from '@/data/mailbox-key';

function setup(options: { mailbox?: string; confirm?: boolean; fail?: unknown } = {}) {
  const view = {
    customFolders: ref<CustomFolder[]>([{ name: 'Client Work', slug: 'client-work', count: 3 }]),
    activeFolder: ref('client-work'),
    activeLabel: ref('travel'),
    messages: ref<MailMessage[]>([message('c1', 'client-work', '2026-03-01T09:00:00Z'), message('i1', 'inbox', '2026-03-01T09:00:00Z')]),
    reloadFolder: vi.fn(),
    handleSelectFolder: vi.fn((slug: string) => void (view.activeFolder.value = slug)),
    setSearchQuery: vi.fn(),
  };
  const server = options.fail === undefined ? vi.fn(async () => ({})) : vi.fn(async () => Promise.reject(options.fail));
  const labels = createMailLabelsStore(ANONYMOUS_MAILBOX, null);
  labels.labels.value = [{ _id: 'l1', slug: 'travel', displayName: 'Travel', color: '#000', parentSlug: null, visibility: 'show', showInMessageList: true, showInImap: true, sortOrder: 0 }];
  const toasts: string[][] = [];
  const services: ManagementServices = {
    mailboxId: () => options.mailbox ?? 'mbx',
    createFolderOnServer: server,
    renameFolderOnServer: server,
    deleteFolderOnServer: server,
    labels: () => labels,
    confirm: vi.fn(async () => options.confirm ?? true),
    toastSuccess: (title, message) => void toasts.push(['success', title, message ?? '']),
    toastError: (title, message) => void toasts.push(['error', title, message ?? '']),
    toastWarning: (title, message) => void toasts.push(['warning', title, message ?? '']),
    t: (key, params) => i18n.global.t(key, params ?? {}),
  };
  return { view, server, labels, toasts, services, manage: createFolderManagement(view, services) };
}

describe('folder management', () => {
  it('creates a folder at the service and lists it under its slug', async () => {
    const { manage, view, server, toasts } = setup();
    await manage.handleCreateFolder('Trips 2026!');
    expect(server).toHaveBeenCalledWith('mbx', 'Trips 2026!', expect.any(CreateKey));
    expect(view.customFolders.value.at(-1)).toEqual({ name: 'Trips 2026!', slug: 'trips-2026', count: 0 });
    expect(toasts).toEqual([['success', 'Folder created', 'Trips 2026!']]);
  });

  it('renames by the old service name; the open folder follows its new slug with its rows and loads anew', async () => {
    const { manage, view, server, toasts } = setup();
    await manage.handleRenameFolder('client-work', 'Clients');
    expect(server).toHaveBeenCalledWith('mbx', 'Client Work', 'Clients');
    expect(view.customFolders.value).toEqual([{ name: 'Clients', slug: 'clients', count: 3 }]);
    expect(view.activeFolder.value).toBe('clients');
    expect(view.messages.value.map((entry) => entry.folder)).toEqual(['clients', 'inbox']);
    expect(view.reloadFolder).toHaveBeenCalledWith('clients');
    expect(toasts).toEqual([['success', 'Folder renamed', 'Clients']]);
  });

  it('deletes after the danger confirmation and goes to the inbox when the folder was open', async () => {
    const { manage, view, services, toasts } = setup();
    await manage.handleDeleteFolder('client-work');
    expect(services.confirm).toHaveBeenCalledWith(expect.objectContaining({
      type: 'danger', title: 'Delete folder?', message: 'The folder "Client Work" and its messages will be removed.', confirmText: 'Delete folder',
    }));
    expect(view.customFolders.value).toEqual([]);
    expect(view.handleSelectFolder).toHaveBeenCalledWith('inbox');
    expect(toasts).toEqual([['success', 'Folder deleted', 'Client Work']]);
  });

  it('keeps the folder when the confirmation is declined', async () => {
    const { manage, view, server } = setup({ confirm: false });
    await manage.handleDeleteFolder('client-work');
    expect(server).not.toHaveBeenCalled();
    expect(view.customFolders.value).toHaveLength(1);
  });

  it.each([
    ['create', (m: ReturnType<typeof setup>['manage']) => m.handleCreateFolder('X'), 'Failed to create folder'],
    ['rename', (m: ReturnType<typeof setup>['manage']) => m.handleRenameFolder('client-work', 'X'), 'Failed to rename folder'],
    ['delete', (m: ReturnType<typeof setup>['manage']) => m.handleDeleteFolder('client-work'), 'Failed to delete folder'],
  ])('a failed %s shows its error toast and changes nothing', async (_name, run, title) => {
    for (const [fail, text] of [[new Error('Quota exceeded'), 'Quota exceeded'], ['Folder limit reached', 'Folder limit reached'], [{}, 'Please try again']] as const) {
      const { manage, view, toasts } = setup({ fail });
      await run(manage);
      expect(toasts).toEqual([['error', title, text]]);
      expect(view.customFolders.value).toEqual([{ name: 'Client Work', slug: 'client-work', count: 3 }]);
    }
  });

  it('does nothing to folders without a mailbox', async () => {
    const { manage, server, toasts } = setup({ mailbox: '' });
    await manage.handleCreateFolder('X');
    await manage.handleDeleteFolder('client-work');
    expect(server).not.toHaveBeenCalled();
    expect(toasts).toEqual([]);
  });
});

describe('label management', () => {
  it('creates, renames and recolours through the labels store with their toasts', async () => {
    const { manage, labels, toasts } = setup();
    await manage.handleCreateLabel('Receipts');
    await manage.handleRenameLabel('travel', 'Journeys');
    await manage.handleRecolorLabel('travel', '#0097a7');
    expect(labels.labels.value.map((label) => [label.slug, label.displayName, label.color])).toEqual([
      ['travel', 'Journeys', '#0097a7'],
      ['receipts', 'Receipts', '#e8710a'],
    ]);
    expect(toasts).toEqual([
      ['success', 'Label created', 'Receipts'],
      ['success', 'Label renamed', 'Journeys'],
    ]);
  });

  it('deletes a label after confirmation and clears its active filter', async () => {
    const { manage, labels, view, services, toasts } = setup();
    await manage.handleDeleteLabel('travel');
    expect(services.confirm).toHaveBeenCalledWith(expect.objectContaining({ title: 'Delete label?', message: 'The label "Travel" will be removed from every message.' }));
    expect(labels.labels.value).toEqual([]);
    expect(view.activeLabel.value).toBe('');
    expect(view.setSearchQuery).toHaveBeenCalledWith('');
    expect(toasts).toEqual([['success', 'Label deleted', 'Travel']]);
  });

  it.each([
    { name: 'create', run: (manage: ReturnType<typeof setup>['manage']) => manage.handleCreateLabel('Receipts'), title: 'Failed to create label' },
    { name: 'rename', run: (manage: ReturnType<typeof setup>['manage']) => manage.handleRenameLabel('travel', 'Journeys'), title: 'Failed to update label' },
    { name: 'delete', run: (manage: ReturnType<typeof setup>['manage']) => manage.handleDeleteLabel('travel'), title: 'Failed to delete label' },
  ])('a refused $name says why, claims nothing and leaves the labels as the service keeps them', async ({ run, title }) => {
    const { view, services } = setup();
    const toasts: string[][] = [];
    const refusing = createMailLabelsStore('mbx', {
      getLabels: async () => ({ labels: [] }),
      createLabel: () => Promise.reject(new Error('Label limit reached')),
      updateLabel: () => Promise.reject(new Error('Label limit reached')),
      deleteLabel: () => Promise.reject(new Error('Label limit reached')),
      applyLabel: async () => ({}),
      removeLabel: async () => ({}),
    });
    refusing.labels.value = [{ _id: 'l1', slug: 'travel', displayName: 'Travel', color: '#000', parentSlug: null, visibility: 'show', showInMessageList: true, showInImap: true, sortOrder: 0 }];
    const before = JSON.stringify(refusing.labels.value);
    const managed = createFolderManagement(view, {
      ...services,
      labels: () => refusing,
      toastSuccess: (title) => void toasts.push(['success', title]),
      toastError: (title, message) => void toasts.push(['error', title, message ?? '']),
      toastWarning: (title, message) => void toasts.push(['warning', title, message ?? '']),
    });
    await run(managed);
    expect(toasts).toEqual([['error', title, 'Label limit reached']]);
    expect(JSON.stringify(refusing.labels.value)).toBe(before);
  });

  it('ignores labels it does not know', async () => {
    const { manage, services, toasts } = setup();
    await manage.handleRenameLabel('nope', 'X');
    await manage.handleDeleteLabel('nope');
    expect(services.confirm).not.toHaveBeenCalled();
    expect(toasts).toEqual([]);
  });
});
