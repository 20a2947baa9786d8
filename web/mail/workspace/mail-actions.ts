// The mail page's actions on messages: what the list, the reader and the folder drops ask for.
// Each one calls the mail service, keeps the page's stored folder lists and the layout in step
// and tells the user with a toast.
import { ref, type Ref } from 'vue';
import type { MailMessage } from '@/data/offline';
import type { BulkProgress } from '@/mail/list/message-list';
import type { ToastAction } from '@/ui/toast';
import type { ConfirmationOptions } from '@/ui/confirmation';
import { serverFolderNames, type CustomFolder } from './folders';
import { forEachMessage } from './message-steps';
import type { RenameCarrier } from './message-renames';
import type { WorkspaceHandle } from './workspace-handle';
import { failureText } from '@/ui/toast/failure-text';
import { folderDisplayName } from './folder-display-name';
import { reportBatch, type BatchCounts } from './actions/batch-report';
import { useStarActions } from './actions/stars';
import { restoreFolderOf } from './actions/restore-target';

type ApiRecord = Record<string, unknown>;

/** The most messages one "select all" or one emptying reaches: the first page of that size. */
export const folderSweepSize = 1000;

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

interface Target {
  id: string;
  /** The service folder the message is taken from. */
  source: string;
}

type MoveAction = 'delete' | 'archive' | 'spam' | 'not-spam' | 'restore' | 'unarchive';

interface MoveKind {
  /** The service folder the messages go to; none for a delete, and a restore decides per message. */
  to: string | null;
  /** Names the action in the bulk progress and the console. */
  verb: string;
  doneKey: string;
  /** The action's part of the catalogue keys for partial and failed runs; only bulk actions have one. */
  bulkTextKey?: string;
  /** The folder counts change elsewhere too: the mailbox is refreshed after. */
  refresh: boolean;
}

/** Every action that takes messages out of the folder: where they go and how it is told. */
const MOVES: Record<MoveAction, MoveKind> = {
  delete: { to: null, verb: 'delete', doneKey: 'toasts.deleted', bulkTextKey: 'delete', refresh: false },
  archive: { to: 'Archive', verb: 'archive', doneKey: 'toasts.archived', bulkTextKey: 'archive', refresh: false },
  spam: { to: 'Junk', verb: 'mark as spam', doneKey: 'toasts.markedSpam', bulkTextKey: 'spam', refresh: true },
  'not-spam': { to: 'INBOX', verb: 'move', doneKey: 'toasts.movedToInbox', bulkTextKey: 'notSpam', refresh: true },
  restore: { to: null, verb: 'restore', doneKey: 'toasts.restored', bulkTextKey: 'restore', refresh: true },
  // A row's own action in the archive.
  unarchive: { to: 'INBOX', verb: 'move', doneKey: 'toasts.movedToInbox', refresh: true },
};

function moveKindOf(action: string): MoveKind | undefined {
  return Object.hasOwn(MOVES, action) ? MOVES[action as MoveAction] : undefined;
}


function capitalised(slug: string): string {
  return slug.charAt(0).toUpperCase() + slug.slice(1);
}

/** Folder names compare lower-cased, with "junk" read as "spam". */
function sameFolder(a: string, b: string): boolean {
  const norm = (name: string) => (name.toLowerCase() === 'junk' ? 'spam' : name.toLowerCase());
  return norm(a) === norm(b);
}

const PERMANENT_FOLDERS = new Set(['trash', 'spam', 'junk']);

/** A snooze time as the toast shows it: short month, day, hour and two-digit minute. */
export function snoozeWhen(iso: string, locale: string): string {
  const date = new Date(iso);
  try {
    return date.toLocaleString(locale || undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  } catch {
    return date.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  }
}

export function useMailActions(layout: () => WorkspaceHandle | null | undefined, store: ActionStore, services: ActionServices) {
  const bulkProgress: Ref<BulkProgress | null> = ref(null);

  const activeFolder = () => layout()?.activeFolder || 'inbox';
  const t = services.t;
  const tryAgain = () => t('common.tryAgain');
  // The catalogue has one key per form: the count picks it.
  const counted = (count: number, one: string, many: string) => (count === 1 ? t(one) : t(many, { count }));
  const emailCount = (count: number) => counted(count, 'mailActions.emailsOne', 'mailActions.emailsMany');
  /** A folder's name in the user's language when the catalogue has it, else as the service has it. */
  const customFolders = (): readonly CustomFolder[] => layout()?.customFolders ?? [];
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
   */
  function targetsOf(ids: readonly string[]): Target[] {
    const searching = Boolean(layout()?.searchQuery.trim());
    const active = activeFolder();
    const targets: Target[] = [];
    const seen = new Set<string>();
    for (const id of ids) {
      if (!id || seen.has(id)) continue;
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

  /**
   * Moves messages back where they came from; offered as the "Undo" of a quick action. A restore
   * that went to two folders comes back as two groups, one after the other; the first failure
   * in either stops the whole undo.
   */
  function makeUndoMove(ids: readonly string[], cameFrom: string, movedTo: string): () => Promise<void> {
    return makeUndoMoves([{ ids, movedTo }], cameFrom);
  }

  function makeUndoMoves(groups: readonly { ids: readonly string[]; movedTo: string }[], cameFrom: string): () => Promise<void> {
    return async () => {
      const mailboxId = services.mailboxId();
      if (!mailboxId) return;
      for (const { ids, movedTo } of groups) {
        const { firstError, failed } = await forEachMessage(
          ids,
          (id) => {
            store.forgetRemoved(id);
            return services.moveMessage(mailboxId, id, cameFrom, movedTo);
          },
          { logText: 'Undo failed for', stopAtFirstFailure: true },
        );
        if (failed.length > 0) {
          services.toastError(t('mailActions.undoFailed'), failureText(firstError));
          return;
        }
      }
      store.folderLists.delete(store.keyOf(activeFolder()));
      await reloadActive();
      services.refresh();
    };
  }

  const isPermanentFolder = () => PERMANENT_FOLDERS.has(activeFolder().toLowerCase());

  /** Deleting in Trash or Spam cannot be taken back: the user says yes first. */
  function confirmPermanentDelete(count: number): Promise<boolean> {
    return services.confirm({
      type: 'danger',
      title: services.t('confirm.permanentDeleteTitle'),
      message: count === 1 ? services.t('confirm.permanentDeleteBody') : services.t('confirm.permanentDeleteManyBody', { count }),
      confirmText: services.t('confirm.permanentDeleteConfirm'),
      cancelText: services.t('common.cancel'),
    });
  }

  function undoAction(ids: readonly string[], cameFrom: string, movedTo: string): ToastAction {
    return { label: t('mailActions.undo'), onClick: makeUndoMove(ids, cameFrom, movedTo) };
  }

  // ---- read state ----

  /**
   * Marks messages read or unread one at a time; answers what the service confirmed. Where the
   * reader flipped its copies before asking, a refused message is flipped back.
   */
  async function setRead(targets: readonly Target[], read: boolean, logText: string, alreadyFlipped = false): Promise<BatchCounts> {
    const mailboxId = services.mailboxId();
    const folder = activeFolder();
    let delta = 0;
    const { done, failed, firstError } = await forEachMessage(
      targets,
      async ({ id, source }) => {
        const reply = await services.setReadStatus(mailboxId, id, read, source);
        const stored = storedActive().find((message) => message._id === id);
        // Only the active folder's own messages count towards its unread number.
        if (stored && (alreadyFlipped || stored.isRead !== read)) delta += read ? -1 : 1;
        if (stored) stored.isRead = read;
        layout()?.updateMessage(id, { isRead: read });
        if (reply?.newFilename) services.renames.carry(id, reply.newFilename, { isRead: read });
      },
      { logText },
    );
    if (alreadyFlipped) for (const { id } of failed) layout()?.updateMessage(id, { isRead: !read });
    showStored();
    if (delta !== 0) {
      const count = layout()?.adjustFolderUnread(folder, delta) ?? 0;
      if (folder === 'inbox' && services.accountEmail()) services.setInboxUnread(services.accountEmail(), count);
    }
    return { done: done.length, total: targets.length, firstError };
  }

  // ---- bulk actions ----

  async function runBulkMove(action: MoveAction, ids: readonly string[]): Promise<void> {
    const mailboxId = services.mailboxId();
    const kind = MOVES[action];
    const targets = targetsOf(ids);
    const n = targets.length;
    if (n === 0) return;
    if (action === 'delete' && isPermanentFolder() && !(await confirmPermanentDelete(n))) return;
    // Decided before the rows go, while the trash list still holds them.
    const restoreTo = new Map(action === 'restore' ? targets.map(({ id }) => [id, restoreTarget(id)]) : []);
    removeFromCurrentList(targets.map((target) => target.id));
    layout()?.clearSelection();
    store.markRemoved(targets.map((target) => target.id));
    bulkProgress.value = { action: kind.verb, current: 0, total: n };
    const textKey = kind.bulkTextKey ?? action;
    try {
      const outcome = await forEachMessage(
        targets,
        ({ id, source }) =>
          action === 'delete'
            ? services.deleteMessage(mailboxId, id, source)
            : services.moveMessage(mailboxId, id, kind.to ?? restoreTo.get(id) ?? 'INBOX', source),
        {
          logText: `Bulk ${kind.verb} failed for`,
          onFailure: ({ id }) => store.forgetRemoved(id),
          onProgress: (handled) => void (bulkProgress.value = { action: kind.verb, current: handled, total: n }),
        },
      );
      await reloadActive();
      reportBatch(services, textKey, { done: outcome.done.length, total: n, firstError: outcome.firstError }, () => services.toastSuccess(t(kind.doneKey), emailCount(n)));
      if (kind.refresh) services.refresh();
    } finally {
      bulkProgress.value = null;
    }
  }

  /**
   * The list's bulk action on the selection. `messageIds` are every message of the selected
   * conversations (the list sends them); without them the selected row ids are used.
   */
  async function runBulkAction(action: string, messageIds?: readonly string[]): Promise<void> {
    const view = layout();
    if (!services.mailboxId() || !view) return;
    const ids = [...(messageIds && messageIds.length > 0 ? messageIds : view.selectedMessages)];
    if (ids.length === 0) return;
    if (moveKindOf(action)?.bulkTextKey) {
      await runBulkMove(action as MoveAction, ids);
      return;
    }
    if (action === 'read' || action === 'unread') {
      const targets = targetsOf(ids);
      const counts = await setRead(targets, action === 'read', 'Bulk read/unread failed for');
      view.clearSelection();
      if (targets.length > 0) {
        reportBatch(services, action, counts, () => services.toastSuccess(t(action === 'read' ? 'toasts.markedRead' : 'toasts.markedUnread'), emailCount(targets.length)));
      }
      return;
    }
    view.clearSelection();
  }

  // ---- quick actions ----

  async function moveEach(targets: readonly Target[], destination: (id: string) => string, logText: string): Promise<{ moved: string[]; counts: BatchCounts }> {
    const mailboxId = services.mailboxId();
    const { done, firstError } = await forEachMessage(targets, ({ id, source }) => services.moveMessage(mailboxId, id, destination(id), source), { logText });
    return { moved: done.map((target) => target.id), counts: { done: done.length, total: targets.length, firstError } };
  }

  /**
   * One row's action. A conversation row acts on all its messages (`messageIds`). The row goes
   * only for what the service confirmed; a refusal is told with its reason.
   */
  async function runQuickAction(action: string, id: string, messageIds?: readonly string[]): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()) return;
    const targets = targetsOf(messageIds && messageIds.length > 0 ? messageIds : [id]);
    if (targets.length === 0) return;
    const logText = `Quick action ${action} failed:`;
    const source = activeService();
    if (action === 'read' || action === 'unread') {
      // A read change is its own feedback on the row; only a refusal is told.
      reportBatch(services, action, await setRead(targets, action === 'read', logText), () => {});
      return;
    }
    if (action === 'delete') {
      const permanent = isPermanentFolder();
      if (permanent && !(await confirmPermanentDelete(targets.length))) return;
      const outcome = await forEachMessage(targets, ({ id, source }) => services.deleteMessage(mailboxId, id, source), { logText });
      const deleted = outcome.done.map((target) => target.id);
      if (deleted.length > 0) removeFromCurrentList(deleted);
      const undo = permanent ? null : undoAction(deleted, source, 'Trash');
      reportBatch(services, 'delete', { done: deleted.length, total: targets.length, firstError: outcome.firstError }, () => {
        const title = services.t('toasts.deleted');
        if (undo) services.toastSuccessWithAction(title, undo);
        else services.toastSuccess(title);
      });
      return;
    }
    const kind = moveKindOf(action);
    const destination = kind?.to;
    if (kind && destination) {
      const { moved, counts } = await moveEach(targets, () => destination, logText);
      if (moved.length > 0) {
        removeFromCurrentList(moved);
        if (kind.refresh) services.refresh();
      }
      reportBatch(services, kind.bulkTextKey ?? 'notSpam', counts, () => services.toastSuccessWithAction(services.t(kind.doneKey), undoAction(moved, source, destination)));
      return;
    }
    if (action === 'restore') {
      const destinations = new Map(targets.map((target) => [target.id, restoreTarget(target.id)]));
      const { moved, counts } = await moveEach(targets, (target) => destinations.get(target) ?? 'INBOX', logText);
      if (moved.length > 0) {
        removeFromCurrentList(moved);
        services.refresh();
      }
      reportBatch(services, 'restore', counts, () => {
        const toSent = moved.filter((entry) => destinations.get(entry) === 'Sent');
        const toInbox = moved.filter((entry) => destinations.get(entry) !== 'Sent');
        const key = toSent.length > 0 && toInbox.length > 0 ? 'toasts.restored' : toSent.length > 0 ? 'toasts.restoredToSent' : 'toasts.restoredToInbox';
        const groups = [
          { ids: toSent, movedTo: 'Sent' },
          { ids: toInbox, movedTo: 'INBOX' },
        ].filter((group) => group.ids.length > 0);
        services.toastSuccessWithAction(services.t(key), { label: t('mailActions.undo'), onClick: makeUndoMoves(groups, source) });
      });
    }
  }

  // ---- emptying trash and spam ----

  async function emptyFolder(slug: string): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()) return;
    const spam = slug === 'spam';
    const confirmed = await services.confirm({
      type: 'danger',
      title: services.t(spam ? 'confirm.emptySpamTitle' : 'confirm.emptyTrashTitle'),
      message: services.t(spam ? 'confirm.emptySpamBody' : 'confirm.emptyTrashBody'),
      confirmText: services.t(spam ? 'confirm.emptySpamConfirm' : 'confirm.emptyTrashConfirm'),
      cancelText: services.t('common.cancel'),
    });
    if (!confirmed) return;
    const serviceFolder = slug === 'trash' ? 'Trash' : spam ? 'Junk' : slug;
    const display = folderName(spam ? 'spam' : slug);
    try {
      const reply = await services.getMessages(mailboxId, { folder: serviceFolder, page: 1, perPage: folderSweepSize });
      const ids = (Array.isArray(reply.messages) ? reply.messages : [])
        .map((record) => [record._id, record.id, record.filename].find((value) => typeof value === 'string' && value) as string | undefined)
        .filter((id): id is string => Boolean(id));
      if (ids.length === 0) {
        services.toastSuccess(t('mailActions.emptied', { folder: display }), emailCount(0));
        return;
      }
      removeFromCurrentList(ids);
      layout()?.clearSelection();
      store.markRemoved(ids);
      bulkProgress.value = { action: 'empty', current: 0, total: ids.length };
      const outcome = await forEachMessage(ids, (id) => services.deleteMessage(mailboxId, id, serviceFolder), {
        logText: 'Empty folder: delete failed for',
        onFailure: (id) => store.forgetRemoved(id),
        onProgress: (handled) => void (bulkProgress.value = { action: 'empty', current: handled, total: ids.length }),
      });
      const deleted = outcome.done.length;
      const firstError = outcome.firstError;
      store.folderLists.delete(store.keyOf(slug));
      await reloadActive();
      // Only what the service really deleted is reported as deleted.
      const failed = ids.length - deleted;
      if (failed === 0) services.toastSuccess(t('mailActions.emptied', { folder: display }), counted(deleted, 'mailActions.permanentlyDeletedOne', 'mailActions.permanentlyDeletedMany'));
      else if (deleted > 0) services.toastError(services.t('toasts.emptyPartial', { folder: display, done: deleted, total: ids.length }), services.t('toasts.emptyFailedCount', { failed }));
      else services.toastError(services.t('toasts.emptyFailed', { folder: display }), failureText(firstError, services.t('toasts.emptyFailedCount', { failed })));
    } catch (failure) {
      console.error('Empty folder failed:', failure);
      services.toastError(services.t('toasts.emptyFailed', { folder: display }), failureText(failure));
    } finally {
      bulkProgress.value = null;
    }
  }

  // ---- selection, moves, snooze and labels ----

  async function selectAllInFolder(): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()) return;
    try {
      const reply = await services.getMessages(mailboxId, { folder: activeService(), page: 1, perPage: folderSweepSize });
      const ids = (Array.isArray(reply.messages) ? reply.messages : [])
        .map((record) => [record.filename, record.id].find((value) => typeof value === 'string' && value) as string | undefined)
        .filter((id): id is string => Boolean(id));
      if (ids.length > 0) layout()?.setSelection(ids);
    } catch (failure) {
      console.error('Failed to select all in folder:', failure);
      services.toastError(t('mailActions.selectAllFailed'), tryAgain());
    }
  }

  /** Drops on a sidebar folder and the move sheet. Custom folders go by their service name. */
  async function moveMessagesTo(targetSlug: string, ids: readonly string[]): Promise<void> {
    const mailboxId = services.mailboxId();
    const view = layout();
    if (!mailboxId || !view || ids.length === 0 || targetSlug === activeFolder()) return;
    const custom = customFolders().find((folder) => folder.slug === targetSlug);
    const destination = serverFolderNames[targetSlug] ?? custom?.name;
    if (!destination) return;
    const targets = targetsOf(ids);
    const n = targets.length;
    if (n === 0) return;
    const { moved, counts } = await moveEach(targets, () => destination, 'Drop-move failed for');
    if (moved.length > 0) removeFromCurrentList(moved);
    const label = serverFolderNames[targetSlug] ? folderName(targetSlug) : custom?.name ?? targetSlug;
    if (moved.length === n) services.toastSuccess(t('mailActions.movedTo', { folder: label }), counted(n, 'mailActions.conversationsOne', 'mailActions.conversationsMany'));
    else if (moved.length > 0) services.toastError(t('mailActions.movedPartial', { done: moved.length, total: n }), t('mailActions.moveRest', { count: n - moved.length }));
    else services.toastError(t('mailActions.moveFailed'), failureText(counts.firstError));
    services.refresh();
  }

  /** The snooze picker's choice; a choice without a time (the picker offers none) does nothing. */
  async function snoozeFromList(id: string, at: string | null, messageIds?: readonly string[]): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout() || !at) return;
    const awaken = new Date(at);
    if (Number.isNaN(awaken.getTime())) return;
    const iso = awaken.toISOString();
    const targets = targetsOf(messageIds && messageIds.length > 0 ? messageIds : [id]);
    if (targets.length === 0) return;
    // The one message request that names the folder by its slug.
    const folder = activeFolder();
    const outcome = await forEachMessage(targets, ({ id }) => services.snoozeMessage(mailboxId, id, iso, folder), {
      logText: 'Snooze failed for',
      stopAtFirstFailure: true,
    });
    const snoozed = outcome.done.map((target) => target.id);
    if (outcome.failed.length > 0) {
      services.toastError(t('mailActions.snoozeFailed'), failureText(outcome.firstError, t('mailActions.snoozeFailedHint')));
      // Messages of the conversation that did snooze have left the folder all the same.
      if (snoozed.length > 0) {
        removeFromCurrentList(snoozed);
        services.refresh();
      }
      return;
    }
    removeFromCurrentList(snoozed);
    services.toastSuccess(services.t('toasts.snoozedTitle'), services.t('toasts.snoozedBack', { when: snoozeWhen(iso, services.locale()) }));
    services.refresh();
  }

  async function changeLabels(kind: 'apply' | 'remove', id: string, slugs: readonly string[], messageIds?: readonly string[]): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()) return;
    const ids = messageIds && messageIds.length > 0 ? messageIds : [id];
    const changes = ids.flatMap((messageId) => slugs.map((slug) => ({ id: messageId, slug })));
    const outcome = await forEachMessage(
      changes,
      (change) => (kind === 'apply' ? services.applyLabel(mailboxId, change.id, change.slug) : services.removeLabel(mailboxId, change.id, change.slug)),
      { logText: `[labels] ${kind}Label failed for`, nameOf: (change) => `${change.id}/${change.slug}` },
    );
    // The labels show after the next load; only a refusal is told now.
    reportBatch(services, kind === 'apply' ? 'labelApply' : 'labelRemove', { done: outcome.done.length, total: changes.length, firstError: outcome.firstError }, () => {});
  }

  const applyLabels = (id: string, slugs: readonly string[], messageIds?: readonly string[]) => changeLabels('apply', id, slugs, messageIds);
  const removeLabels = (id: string, slugs: readonly string[], messageIds?: readonly string[]) => changeLabels('remove', id, slugs, messageIds);

  // ---- the reader's actions on the open conversation ----

  /**
   * Runs a step for each message of the open conversation. The messages the service took leave
   * the list; the reader closes only when all of them went, so a refused message stays in view.
   */
  async function onOpenThread(
    textKey: string,
    step: (target: Target) => Promise<unknown>,
    logText: string,
    refresh: boolean,
    success: () => void,
  ): Promise<void> {
    const view = layout();
    if (!services.mailboxId() || !view) return;
    const targets = targetsOf(view.viewingThreadMessages.map((message) => message._id));
    const outcome = await forEachMessage(targets, step, { logText });
    const done = outcome.done.map((target) => target.id);
    if (done.length > 0) {
      removeFromCurrentList(done);
      if (outcome.failed.length === 0) layout()?.closeEmailView();
      if (refresh) services.refresh();
    }
    reportBatch(services, textKey, { done: done.length, total: targets.length, firstError: outcome.firstError }, success);
  }

  async function deleteOpenThread(): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()?.viewingThread) return;
    const permanent = isPermanentFolder();
    if (permanent && !(await confirmPermanentDelete(1))) return;
    await onOpenThread('delete', (target) => services.deleteMessage(mailboxId, target.id, target.source), 'Delete failed for', true, () =>
      services.toastSuccess(t(permanent ? 'mailActions.permanentlyDeleted' : 'mailActions.movedToTrash')),
    );
  }

  async function restoreOpenThread(): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId || !layout()?.viewingThread) return;
    let toSent = 0;
    let toInbox = 0;
    const step = async (target: Target) => {
      const destination = restoreTarget(target.id);
      await services.moveMessage(mailboxId, target.id, destination, target.source);
      if (destination === 'Sent') toSent += 1;
      else toInbox += 1;
    };
    await onOpenThread('restore', step, 'Restore failed for', true, () =>
      services.toastSuccess(services.t(toSent > 0 && toInbox > 0 ? 'toasts.restored' : toSent > 0 ? 'toasts.restoredToSent' : 'toasts.restoredToInbox')),
    );
  }

  async function moveOpenThread(action: 'archive' | 'spam', logText: string): Promise<void> {
    const { to: destination, doneKey } = MOVES[action];
    const mailboxId = services.mailboxId();
    if (!destination || !mailboxId || !layout()?.viewingThread) return;
    await onOpenThread(action, (target) => services.moveMessage(mailboxId, target.id, destination, target.source), logText, false, () =>
      services.toastSuccess(services.t(doneKey)),
    );
  }

  const archiveOpenThread = () => moveOpenThread('archive', 'Archive failed for');
  const spamOpenThread = () => moveOpenThread('spam', 'Spam failed for');

  const { toggleStarFromReader, setStarVariant } = useStarActions(layout, store, services, showStored);

  /** The reader's own read toggle: the open conversation's messages, as the bulk read does. */
  async function markOpenThread(read: boolean): Promise<void> {
    const view = layout();
    if (!services.mailboxId() || !view?.viewingThread) return;
    // The reader flips its messages before it asks, and only when all of them were the other way.
    const counts = await setRead(targetsOf(view.viewingThreadMessages.map((message) => message._id)), read, 'Mark read failed:', true);
    reportBatch(services, read ? 'read' : 'unread', counts, () => {});
  }

  /** One message of the open conversation marked unread from the reader's menu. */
  async function markMessageUnread(message: Pick<MailMessage, '_id'>): Promise<void> {
    if (!services.mailboxId()) return;
    reportBatch(services, 'unread', await setRead(targetsOf([message._id]), false, 'Mark unread failed:'), () => {});
  }

  async function blockSenderFromReader(message: MailMessage): Promise<void> {
    if (!services.mailboxId()) return;
    await layout()?.blockSender(message);
  }

  return {
    bulkProgress,
    runBulkAction,
    runQuickAction,
    emptyFolder,
    selectAllInFolder,
    moveMessagesTo,
    snoozeFromList,
    applyLabels,
    removeLabels,
    deleteOpenThread,
    restoreOpenThread,
    archiveOpenThread,
    spamOpenThread,
    toggleStarFromReader,
    setStarVariant,
    markOpenThread,
    markMessageUnread,
    blockSenderFromReader,
    restoreTarget,
    makeUndoMove,
  };
}

export type MailActions = ReturnType<typeof useMailActions>;
