// The mail page's work with the mail service, wired to its account and workspace view: folder
// loading and polling, opening messages, the actions on them, replies and new mail windows.
import { watch } from 'vue';
import { useI18n } from 'vue-i18n';
import { useRouter } from 'vue-router';
import { mailApi } from '@/api';
import { useComposeOpening } from '@/compose';
import { useArchiveBackfill } from '@/data/archive';
import type { FoundSubmission } from '@/compose/send-outcome';
import { useMailboxRefresh } from '@/data/mailbox-refresh';
import { useNewMailNotifications } from '@/data/notifications';
import { normalizeApiMessage, useOfflineStore } from '@/data/offline';
import { useRecentContacts } from '@/data/recent-contacts';
import { useMailSync } from '@/data/sync';
import { deviceStorage } from '@/data/storage';
import { useConfirmation } from '@/ui/confirmation';
import { useToast } from '@/ui/toast';
import { failureText } from '@/ui/toast/failure-text';
import { useFolderLoading } from './folder-loading';
import { useInboxOpening } from './inbox-opening';
import { useMailActions } from './mail-actions';
import { useMailboxPolling } from './mailbox-polling';
import { useMessageOpening } from './message-opening';
import { createRenameCarrier } from './message-renames';
import type { PageAccount } from './page-account';
import { useReplyActions } from './reply-actions';
import type { WorkspaceView } from './workspace-state';

export function useMailWork(account: PageAccount, view: WorkspaceView) {
  const { t, locale } = useI18n();
  const router = useRouter();
  const toast = useToast();
  const confirmation = useConfirmation();
  const recentContacts = useRecentContacts();
  const notifications = useNewMailNotifications();
  const { trigger: refreshTrigger } = useMailboxRefresh();
  const { accounts, currentUser, mailboxId, settings, isFullLocalMode } = account;
  const layout = () => view;

  const polling = useMailboxPolling({
    mailboxId: () => mailboxId.value,
    foldersLoaded: () => loading.foldersLoaded.value,
    isFullLocalMode,
    reloadMailbox: async () => void (await loading.reloadMailbox()),
    getChangesSince: (mailbox, since) => mailApi.getChangesSince(mailbox, since),
    getQuota: (mailbox) => mailApi.getQuota(mailbox),
    showQuota: (quota) => view.updateQuota(quota),
    newMail: {
      mode: () => settings.value.desktopNotifications,
      permission: () => notifications.syncPermission(),
      fetchInbox: async (mailbox, count) => {
        const reply = await mailApi.getMessages(mailbox, { folder: 'INBOX', page: 1, perPage: count });
        return (Array.isArray(reply.messages) ? reply.messages : []).map((record) => normalizeApiMessage(record, 'inbox', mailbox));
      },
      notify: (mode, messages, onOpen) => void notifications.notifyNewMessages(mode, messages, { onOpen }),
      openInboxMessage: (id) => inboxOpening.openInboxMessage(id),
    },
    mailboxPolled: (mailbox) => void useArchiveBackfill().start(mailbox, 'new-mail'),
    // Without storage the change poll reloads in full each time.
    storage: deviceStorage(),
    document,
  });

  const loading = useFolderLoading(layout, () => currentUser.value, {
    getFolders: (mailbox) => mailApi.getFolders(mailbox),
    getMessages: (mailbox, query) => mailApi.getMessages(mailbox, query),
    getMessage: (mailbox, id, folder, subfolder, options) => mailApi.getMessage(mailbox, id, folder, subfolder, options),
    listSubmissions: (mailbox) => mailApi.listSubmissions(mailbox),
    sync: (mailbox) => useMailSync(mailbox),
    cachedFolder: (mailbox, slug) => useOfflineStore(mailbox).getMessagesByFolder(slug),
    mapMessage: (record, folder, mailbox) => normalizeApiMessage(record, folder, mailbox),
    addRecentContacts: (list) => recentContacts.addMany(list),
    setInboxUnread: (email, count) => accounts.setInboxUnread(email, count),
    isFullLocalMode,
    refreshQuota: () => polling.refreshQuota(),
    toastRefreshed: (folder) => void toast.success(t('toasts.refreshed'), t('toasts.folderUpToDate', { folder })),
    toastLoadMoreFailed: (failure) => void toast.error(t('common.loadFailed'), failureText(failure)),
    // The service's reason when it gave one; without one, what the list now shows.
    toastRefreshFailed: (folder, failure) => void toast.error(t('toasts.refreshFailed', { folder }), failureText(failure, t('toasts.refreshFailedBody'))),
  });

  const activeKey = () => loading.keyOf(view.activeFolder || 'inbox');

  const composing = useComposeOpening({
    account: () => currentUser.value,
    profile: () => account.profile.value,
    getMessage: (mailbox, id, folder) => mailApi.getMessage(mailbox, id, folder),
    toastError: (title, message) => void toast.error(title, message),
  });

  /** New mail opens in its own window; the layout's inline composer closes then. */
  function openComposeWindow(): void {
    if (composing.openNew() === null) return;
    view.showCompose = false;
  }

  const renames = createRenameCarrier({
    folderLists: loading.folderLists,
    layout,
    loadingBodyIds: () => opening.loadingBodyIds,
    offline: () => (mailboxId.value ? useOfflineStore(mailboxId.value) : undefined),
  });

  const opening = useMessageOpening(layout, {
    mailboxId: () => mailboxId.value,
    accountEmail: () => currentUser.value.email,
    sync: (mailbox) => useMailSync(mailbox),
    setReadStatus: (mailbox, id, read, folder) => mailApi.setReadStatus(mailbox, id, read, folder),
    setInboxUnread: (email, count) => accounts.setInboxUnread(email, count),
    storedList: () => loading.folderLists.get(activeKey()),
    storeList: (list) => void loading.folderLists.set(activeKey(), list),
    openDraft: (id) => composing.openDraft(id),
    renames,
  });

  const actions = useMailActions(layout, loading, {
    mailboxId: () => mailboxId.value,
    accountEmail: () => currentUser.value.email,
    moveMessage: (mailbox, id, folder, source) => mailApi.moveMessage(mailbox, id, folder, source),
    deleteMessage: (mailbox, id, folder) => mailApi.deleteMessage(mailbox, id, folder),
    setReadStatus: (mailbox, id, read, folder) => mailApi.setReadStatus(mailbox, id, read, folder),
    setStarred: (mailbox, id, starred) => mailApi.setStarred(mailbox, id, starred),
    snoozeMessage: (mailbox, id, at, folder) => mailApi.snoozeMessage(mailbox, id, at, folder),
    getMessages: (mailbox, query) => mailApi.getMessages(mailbox, query),
    applyLabel: (mailbox, id, slug) => mailApi.applyLabel(mailbox, id, slug),
    removeLabel: (mailbox, id, slug) => mailApi.removeLabel(mailbox, id, slug),
    setInboxUnread: (email, count) => accounts.setInboxUnread(email, count),
    refresh: () => refreshTrigger(),
    confirm: (options) => confirmation.showConfirmation(options),
    toastSuccess: (title, message) => void toast.success(title, message),
    toastError: (title, message) => void toast.error(title, message),
    toastWarning: (title, message) => void toast.warning(title, message),
    toastSuccessWithAction: (title, action, message) => void toast.successWithAction(title, action, message),
    t: (key, params) => (params ? t(key, params) : t(key)),
    locale: () => String(locale.value),
    renames,
  });

  const replies = useReplyActions(layout, {
    mailboxId: () => mailboxId.value,
    accountEmail: () => currentUser.value.email,
    replyAllGuard: () => settings.value.replyAllGuard === true,
    sendEmail: (mailbox, message) => mailApi.sendEmail(mailbox, message),
    findSubmissions: (mailbox, messageId) => mailApi.findSubmissions<FoundSubmission>(mailbox, messageId),
    saveDraft: (mailbox, draft) => mailApi.saveDraft(mailbox, draft),
    deleteMessage: (mailbox, id, folder) => mailApi.deleteMessage(mailbox, id, folder),
    toastSuccess: (title, message) => void toast.success(title, message),
    toastError: (title, message) => void toast.error(title, message),
    toastWarning: (title, message) => void toast.warning(title, message),
  });
  // A reply whose send the page cut off is looked up once its mailbox is known.
  watch(mailboxId, (id) => {
    if (id) void replies.resumeInterrupted();
  }, { immediate: true });

  const inboxOpening = useInboxOpening({
    view: layout,
    replaceQuery: (query) => void router.replace({ query }),
    loadSelectedFolder: (slug) => loading.loadSelectedFolder(slug),
    openMessage: (id) => opening.openMessage(id),
  });

  return { notifications, polling, loading, composing, openComposeWindow, opening, actions, replies, inboxOpening };
}

export type MailWork = ReturnType<typeof useMailWork>;
