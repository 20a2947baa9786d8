// What the layout does for the folder sidebar's management events: folders at the service,
// labels through the labels store, each with its toast.
import type { Ref } from 'vue';
import { folderSlug, type CustomFolder } from '../folders';
import type { MailMessage } from '@/data/offline';
import type { LabelPatch, MailLabel } from '../labels/mail-labels';
import { reportFailure } from '@/ui/toast/no-answer';
import { folderKey, isPending, labelKey, whilePending } from '@/mail/pending';
import type { CreateKey } from '@/api';
import { createUnconfirmed, dismissUnconfirmedCreate, reportUnconfirmedCreate, useCreateKeys } from '@/app/create-attempt';

export interface ManagementServices {
  mailboxId(): string;
  createFolderOnServer(mailboxId: string, name: string, key: CreateKey): Promise<unknown>;
  renameFolderOnServer(mailboxId: string, name: string, newName: string): Promise<unknown>;
  deleteFolderOnServer(mailboxId: string, name: string): Promise<unknown>;
  labels(): {
    labels: Ref<MailLabel[]>;
    createLabel(input: { displayName: string }): Promise<MailLabel>;
    updateLabel(id: string, patch: LabelPatch): Promise<void>;
    deleteLabel(id: string): Promise<void>;
  };
  confirm(options: { type: string; title: string; message: string; confirmText: string; cancelText: string }): Promise<boolean>;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
  toastWarning(title: string, message?: string): void;
  t(key: string, params?: Record<string, unknown>): string;
}

export interface ManagedView {
  customFolders: Ref<CustomFolder[]>;
  activeFolder: Ref<string>;
  messages: Ref<MailMessage[]>;
  activeLabel: Ref<string>;
  handleSelectFolder(slug: string): void;
  setSearchQuery(text: string): void;
  /** Loads a folder's list anew without touching the rest of the view. */
  reloadFolder(slug: string): void;
}

export function createFolderManagement(view: ManagedView, services: ManagementServices) {
  const failed = (titleKey: string, failure: unknown) => reportFailure(services, services.t(titleKey), failure);
  // One key per folder name: asking again for a folder whose answer was lost gets the one made.
  const folderCreateKey = useCreateKeys();

  async function handleCreateFolder(name: string): Promise<void> {
    const mailbox = services.mailboxId();
    if (!mailbox) return;
    try {
      await services.createFolderOnServer(mailbox, name, folderCreateKey(`${mailbox}\n${name}`));
      if (!view.customFolders.value.some((folder) => folder.name === name)) {
        view.customFolders.value = [...view.customFolders.value, { name, slug: folderSlug(name), count: 0 }];
      }
      dismissUnconfirmedCreate('folder');
      services.toastSuccess(services.t('toasts.folderCreated'), name);
    } catch (failure) {
      if (createUnconfirmed(failure)) reportUnconfirmedCreate('folder', () => handleCreateFolder(name));
      else failed('toasts.folderCreateFailed', failure);
    }
  }

  async function handleRenameFolder(slug: string, newName: string): Promise<void> {
    const mailbox = services.mailboxId();
    const folder = view.customFolders.value.find((entry) => entry.slug === slug);
    if (!mailbox || !folder || isPending(folderKey(slug))) return;
    try {
      await whilePending([folderKey(slug)], () => services.renameFolderOnServer(mailbox, folder.name, newName));
      const renamed = { ...folder, name: newName, slug: folderSlug(newName) };
      view.customFolders.value = view.customFolders.value.map((entry) => (entry.slug === slug ? renamed : entry));
      // The open folder stays open under its new key: its rows move along and it loads anew.
      if (view.activeFolder.value === slug) {
        view.messages.value = view.messages.value.map((message) => (message.folder === slug ? { ...message, folder: renamed.slug } : message));
        view.activeFolder.value = renamed.slug;
        view.reloadFolder(renamed.slug);
      }
      services.toastSuccess(services.t('toasts.folderRenamed'), newName);
    } catch (failure) {
      failed('toasts.folderRenameFailed', failure);
    }
  }

  async function handleDeleteFolder(slug: string): Promise<void> {
    const mailbox = services.mailboxId();
    const folder = view.customFolders.value.find((entry) => entry.slug === slug);
    if (!mailbox || !folder || isPending(folderKey(slug))) return;
    const confirmed = await services.confirm({
      type: 'danger',
      title: services.t('confirm.deleteFolderTitle'),
      message: services.t('confirm.deleteFolderBody', { name: folder.name }),
      confirmText: services.t('confirm.deleteFolderConfirm'),
      cancelText: services.t('confirm.cancel'),
    });
    if (!confirmed || isPending(folderKey(slug))) return;
    try {
      await whilePending([folderKey(slug)], () => services.deleteFolderOnServer(mailbox, folder.name));
      view.customFolders.value = view.customFolders.value.filter((entry) => entry.slug !== slug);
      if (view.activeFolder.value === slug) view.handleSelectFolder('inbox');
      services.toastSuccess(services.t('toasts.folderDeleted'), folder.name);
    } catch (failure) {
      failed('toasts.folderDeleteFailed', failure);
    }
  }

  const labelBySlug = (slug: string) => services.labels().labels.value.find((label) => label.slug === slug && label._id);

  /**
   * Runs a label change; a refusal is told with the service's reason instead of the success. A
   * label with a change on its way takes no second one until the service answered.
   */
  async function labelChange(change: () => Promise<unknown>, failedKey: string, done?: () => void, slug?: string): Promise<boolean> {
    const keys = slug ? [labelKey(slug)] : [];
    if (slug && isPending(labelKey(slug))) return false;
    try {
      await whilePending(keys, change);
    } catch (failure) {
      failed(failedKey, failure);
      return false;
    }
    done?.();
    return true;
  }

  async function handleCreateLabel(name: string): Promise<void> {
    try {
      await services.labels().createLabel({ displayName: name });
    } catch (failure) {
      if (createUnconfirmed(failure)) reportUnconfirmedCreate('label', () => handleCreateLabel(name));
      else failed('toasts.labelCreateFailed', failure);
      return;
    }
    dismissUnconfirmedCreate('label');
    services.toastSuccess(services.t('toasts.labelCreated'), name);
  }

  async function handleRenameLabel(slug: string, name: string): Promise<void> {
    const label = labelBySlug(slug);
    if (!label) return;
    await labelChange(
      () => services.labels().updateLabel(label._id, { displayName: name }),
      'toasts.labelUpdateFailed',
      () => services.toastSuccess(services.t('toasts.labelRenamed'), name),
      slug,
    );
  }

  async function handleRecolorLabel(slug: string, color: string): Promise<void> {
    const label = labelBySlug(slug);
    if (label) await labelChange(() => services.labels().updateLabel(label._id, { color }), 'toasts.labelUpdateFailed', undefined, slug);
  }

  async function handleDeleteLabel(slug: string): Promise<void> {
    const label = labelBySlug(slug);
    if (!label || isPending(labelKey(slug))) return;
    const confirmed = await services.confirm({
      type: 'danger',
      title: services.t('confirm.deleteLabelTitle'),
      message: services.t('confirm.deleteLabelBody', { name: label.displayName }),
      confirmText: services.t('confirm.deleteLabelConfirm'),
      cancelText: services.t('confirm.cancel'),
    });
    if (!confirmed) return;
    await labelChange(() => services.labels().deleteLabel(label._id), 'toasts.labelDeleteFailed', () => {
      if (view.activeLabel.value === slug) {
        view.activeLabel.value = '';
        view.setSearchQuery('');
      }
      services.toastSuccess(services.t('toasts.labelDeleted'), label.displayName);
    }, slug);
  }

  return {
    handleCreateFolder,
    handleRenameFolder,
    handleDeleteFolder,
    handleCreateLabel,
    handleRenameLabel,
    handleRecolorLabel,
    handleDeleteLabel,
  };
}
