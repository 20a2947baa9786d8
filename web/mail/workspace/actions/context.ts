// What every kind of mail action stands on: the services it calls, the page's stored folder
// lists, and the shared look-ups (the active folder, a message's service folder, the messages a
// request acts on) and list updates.
import type { MailMessage } from '@/data/offline';
import type { ToastAction } from '@/ui/toast';
import type { ConfirmationOptions } from '@/ui/confirmation';
import { serverFolderNames, type CustomFolder } from '../folders';
import type { RenameCarrier } from '../message-renames';
import type { WorkspaceHandle } from '../workspace-handle';
import { folderDisplayName } from '../folder-display-name';
import { restoreFolderOf } from './restore-target';
import { isPending, messageKey } from '@/mail/pending';

type ApiRecord = Record<string, unknown>;

export interface ActionServices {
  mailboxId(): string;
  accountEmail(): string;
  moveMessage(mailboxId: string, id: string, folder: string, sourceFolder?: string): Promise<unknown>;
  deleteMessage(mailboxId: string, id: string, folder?: string): Promise<unknown>;
  setReadStatus(mailboxId: string, id: string, read: boolean, folder: string): Promise<{ newFilename?: string }>;
  setStarred(mailboxId: string, id: string, starred: boolean): Promise<unknown>;
  snoozeMessage(mailboxId: string, id: string, awakenAtIso: string, folder: string): Promise<unknown>;
  getMessages(mailboxId: string, query: { folder: string; page: number; perPage: number }): Promise<{ messages: ApiRecord[] }>;
  applyLabel(mailboxId: string, id: string, slug: string): Promise<unknown>;
  removeLabel(mailboxId: string, id: string, slug: string): Promise<unknown>;
  setInboxUnread(email: string, count: number): void;
  /** Bumps the mailbox refresh signal. */
  refresh(): void;
  confirm(options: ConfirmationOptions): Promise<boolean>;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
  toastWarning(title: string, message?: string): void;
  toastSuccessWithAction(title: string, action: ToastAction, message?: string): void;
  t(key: string, params?: Record<string, unknown>): string;
  /** The locale dates in toasts are written in. */
  locale(): string;
  /** Carries a rename by the service (a read-state change) everywhere the id is held. */
  renames: RenameCarrier;
}

/** The page's stored folder lists and the ids hidden from reloads (kept by the folder loading). */
export interface ActionStore {
  folderLists: Map<string, MailMessage[]>;
  keyOf(folder: string): string;
  markRemoved(ids: readonly string[]): void;
  forgetRemoved(id: string): void;
  loadCurrentFolder(): Promise<unknown>;
}

export interface Target {
  id: string;
  /** The service folder the message is taken from. */
  source: string;
}

export type LayoutAccess = () => WorkspaceHandle | null | undefined;

function capitalised(slug: string): string {
  return slug.charAt(0).toUpperCase() + slug.slice(1);
}

/** Folder names compare lower-cased, with "junk" read as "spam". */
function sameFolder(a: string, b: string): boolean {
  const norm = (name: string) => (name.toLowerCase() === 'junk' ? 'spam' : name.toLowerCase());
  return norm(a) === norm(b);
}

const PERMANENT_FOLDERS = new Set(['trash', 'spam', 'junk']);

export function createActionContext(layout: LayoutAccess, store: ActionStore, services: ActionServices) {
  const activeFolder = () => layout()?.activeFolder || 'inbox';
  const t = services.t;
  // The catalogue has one key per form: the count picks it.
  const counted = (count: number, one: string, many: string) => (count === 1 ? t(one) : t(many, { count }));
  const emailCount = (count: number) => counted(count, 'mailActions.emailsOne', 'mailActions.emailsMany');
  const customFolders = (): readonly CustomFolder[] => layout()?.customFolders ?? [];
  /** A folder's name in the user's language when the catalogue has it, else as the service has it. */
  const folderName = (slug: string) =>
    folderDisplayName(slug, customFolders().find((entry) => entry.slug === slug)?.name ?? capitalised(slug), t);

  /** The service name of a folder as a slug or as a search hit names it (lower-cased service name). */
  function serviceNameOf(folder: string): string {
    const system = serverFolderNames[folder] ?? serverFolderNames[folder.toLowerCase()];
    if (system) return system;
    const custom = customFolders().find((entry) => entry.slug === folder || entry.name.toLowerCase() === folder.toLowerCase());
    return custom?.name ?? folder;
  }

  const activeService = () => serviceNameOf(activeFolder());

  function storedActive(): MailMessage[] {
    return store.folderLists.get(store.keyOf(activeFolder())) ?? layout()?.messages ?? [];
  }

  function lookUp(id: string): MailMessage | undefined {
    const view = layout();
    return (
      storedActive().find((message) => message._id === id) ??
      view?.filteredMessages.find((message) => message._id === id) ??
      view?.findMessage(id)
    );
  }

  /**
   * The messages a request acts on, each with the folder it is taken from. Outside a search, a
   * conversation's messages that live in another folder (Sent replies joined to an inbox
   * conversation) are left where they are: the service would not find them in this folder.
   * A message whose last change is still on its way takes no other until the service answered.
   */
  function targetsOf(ids: readonly string[]): Target[] {
    const searching = Boolean(layout()?.searchQuery.trim());
    const active = activeFolder();
    const targets: Target[] = [];
    const seen = new Set<string>();
    for (const id of ids) {
      if (!id || seen.has(id) || isPending(messageKey(id))) continue;
      seen.add(id);
      const message = lookUp(id);
      if (!message) targets.push({ id, source: activeService() });
      else if (searching) targets.push({ id, source: serviceNameOf(message.folder) });
      else if (sameFolder(message.folder, active)) targets.push({ id, source: activeService() });
    }
    return targets;
  }

  function removeFromCurrentList(ids: Iterable<string>): void {
    const gone = new Set(ids);
    const key = store.keyOf(activeFolder());
    const list = storedActive().filter((message) => !gone.has(message._id));
    store.folderLists.set(key, list);
    layout()?.setMessages(list);
  }

  /** Hands the active folder's stored list to the layout again. */
  function showStored(): void {
    const list = [...storedActive()];
    store.folderLists.set(store.keyOf(activeFolder()), list);
    layout()?.setMessages(list);
  }

  async function reloadActive(): Promise<void> {
    try {
      await store.loadCurrentFolder();
    } catch {
      // A reload that fails leaves the list as it is; the next poll tries again.
    }
  }

  function restoreTarget(id: string): 'INBOX' | 'Sent' {
    const trash = store.folderLists.get(store.keyOf('trash'));
    const message = trash?.find((entry) => entry._id === id) ?? layout()?.viewingThreadMessages.find((entry) => entry._id === id);
    return restoreFolderOf(message, services.accountEmail());
  }

  const isPermanentFolder = () => PERMANENT_FOLDERS.has(activeFolder().toLowerCase());

  /** Deleting in Trash or Spam cannot be taken back: the user says yes first. */
  function confirmPermanentDelete(count: number): Promise<boolean> {
    return services.confirm({
      type: 'danger',
      title: t('confirm.permanentDeleteTitle'),
      message: count === 1 ? t('confirm.permanentDeleteBody') : t('confirm.permanentDeleteManyBody', { count }),
      confirmText: t('confirm.permanentDeleteConfirm'),
      cancelText: t('common.cancel'),
    });
  }

  return {
    layout,
    store,
    services,
    t,
    activeFolder,
    activeService,
    customFolders,
    folderName,
    counted,
    emailCount,
    storedActive,
    targetsOf,
    removeFromCurrentList,
    showStored,
    reloadActive,
    restoreTarget,
    isPermanentFolder,
    confirmPermanentDelete,
  };
}

export type ActionContext = ReturnType<typeof createActionContext>;
