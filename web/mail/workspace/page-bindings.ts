// What the mail page hands its message list, its reader and the inline reply: their props from
// the workspace view and the account, and their events wired to the page's work. The list and
// the reader read the same beside the reading pane and alone.
import type { MailMessage } from '@/data/offline';
import { failureText } from '@/ui/toast/failure-text';
import type { MailWork } from './mail-work';
import { folderTitle } from './page-view';
import type { PageAccount } from './page-account';
import type { WorkspaceView } from './workspace-state';

export function usePageBindings(account: PageAccount, view: WorkspaceView, work: MailWork) {
  const { currentUser, mailboxId, settings, isFullLocalMode } = account;
  const { loading, actions, opening, replies } = work;

  const search = (text: string) => view.setSearchQuery(text);

  const searching = () => Boolean(view.searchQuery.trim());

  /** What the list shows failed, the search or else the folder: the service's reason, empty without one. */
  function loadFailureReason(): string | null {
    const failed = searching() ? view.searchFailure : loading.activeLoadFailure.value;
    return failed ? failureText(failed.failure, '') : null;
  }

  /** The list's refresh (and its Try again): a failed search is asked again, else the folder is refreshed. */
  const refreshList = () => (searching() && view.searchFailure ? view.retrySearch() : loading.refreshFolder());

  function listProps() {
    return {
      threads: view.threadedMessages,
      threadingEnabled: view.threadingEnabled,
      openThreadId: view.viewingThread,
      activeFolder: view.activeFolder,
      folderTitle: folderTitle(view.activeFolder, view.customFolders),
      selectedMessages: view.selectedMessages,
      searchQuery: view.searchQuery,
      totalMessageCount: view.totalMessageCount,
      mailboxEmail: currentUser.value.email,
      mailboxId: mailboxId.value,
      infiniteList: isFullLocalMode(),
      importanceMarkersEnabled: settings.value.importanceMarkersEnabled,
      isLoading: loading.isLoading.value,
      hasMoreOnServer: loading.hasMoreOnServer.value,
      loadingMore: loading.loadingMore.value,
      serverTotalCount: loading.serverTotalCount.value,
      bulkProgress: actions.bulkProgress.value,
      loadFailure: loadFailureReason(),
      listSource: loading.activeListSource.value,
    };
  }

  const listEvents = {
    'open-email': opening.openMessage,
    'toggle-select': (id: string) => view.toggleSelect(id),
    'select-range': (ids: string[]) => view.extendSelection(ids),
    'select-all': (ids: string[]) => view.setSelection(ids),
    'set-star-variant': (id: string, variant: string | null, ids: string[]) => actions.setStarVariant(ids.length > 0 ? ids : [id], variant),
    search,
    refresh: refreshList,
    'load-more': loading.loadMoreMessages,
    'bulk-action': (action: string, ids: string[]) => actions.runBulkAction(action, ids),
    'quick-action': (action: string, id: string, ids: string[]) => actions.runQuickAction(action, id, ids),
    'empty-folder': actions.emptyFolder,
    'select-all-folder': actions.selectAllInFolder,
    snooze: (id: string, at: string | null, ids: string[]) => actions.snoozeFromList(id, at, ids),
    'label-apply': (id: string, slugs: string[], ids: string[]) => actions.applyLabels(id, slugs, ids),
    'label-remove': (id: string, slugs: string[], ids: string[]) => actions.removeLabels(id, slugs, ids),
    compose: work.openComposeWindow,
  };

  function readerProps() {
    return {
      threadMessages: view.viewingThreadMessages,
      threadSubject: view.viewingThreadSubject,
      replyingToMsgId: view.replyingToMsgId,
      currentMailbox: currentUser.value.email,
      mailboxId: mailboxId.value,
      currentFolder: view.activeFolder,
      loadingBodyIds: opening.loadingBodyIds.value,
      bodyFailures: new Map([...opening.bodyFailures.value].map(([id, failed]) => [id, failureText(failed.failure, '')])),
    };
  }

  const readerEvents = {
    close: () => view.closeEmailView(),
    archive: actions.archiveOpenThread,
    restore: actions.restoreOpenThread,
    spam: actions.spamOpenThread,
    delete: actions.deleteOpenThread,
    star: actions.toggleStarFromReader,
    'block-sender': actions.blockSenderFromReader,
    'mark-read': actions.markOpenThread,
    'mark-unread': actions.markMessageUnread,
    'retry-body': opening.retryBody,
    reply: replies.startReply,
    'reply-all': replies.startReplyAll,
    forward: replies.startForward,
  };

  function replyProps(message: MailMessage) {
    return {
      message,
      currentMailbox: currentUser.value.email,
      mailboxId: mailboxId.value,
      replyMode: replies.replyMode.value,
      initialRecipients: replies.replyRecipients(message),
      sendResetNonce: replies.sendResetNonce.value,
    };
  }

  const replyEvents = {
    send: replies.sendReply,
    'save-draft': replies.saveReplyDraft,
    cancel: () => view.cancelReply(),
    'switch-mode': replies.switchMode,
  };

  return { search, listProps, listEvents, readerProps, readerEvents, replyProps, replyEvents };
}
