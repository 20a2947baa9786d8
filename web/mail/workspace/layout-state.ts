// The workspace's view state and what the mail page may do with it: folder or tool shown, the
// page's messages and their conversation rows, the open conversation, selection, search, folder
// counts and quota. The mail page owns it (see workspace-state.ts); the layout shows it.
import type { CreateKey } from '@/api';
import { createUnconfirmed, dismissUnconfirmedCreate, reportUnconfirmedCreate, useCreateKeys } from '@/app/create-attempt';
import { computed, reactive, ref, shallowRef, type Ref } from 'vue';
import type { LocationQuery } from 'vue-router';
import type { MailboxQuota } from '@/api';
import type { MailAttachment, MailMessage } from '@/data/offline';
import { conversationOf, groupConversations, sortNewestFirst, sortOldestFirst, type MailThread } from './grouping';
import { emptyFolderList, type CustomFolder, type MailFolder } from './folders';
import { searchHitToMessage } from './search-hit';
import { UnreadDeltas } from './unread-deltas';
import { failureText } from '@/ui/toast/failure-text';
import { t } from '@/i18n';

export const searchDebounceMs = 250;
export const searchResultLimit = 100;
export const SIDEBAR_COLLAPSED_KEY = 'velmora.webmail.sidebarCollapsed';

export const START_FOLDERS = ['inbox', 'sent', 'drafts', 'trash', 'spam', 'archive', 'starred'] as const;
export const TOOLS = ['calendar', 'contacts', 'filters', 'blocklist', 'settings'] as const;
export type WorkspaceTool = '' | (typeof TOOLS)[number];

/** What the layout needs from outside: the service calls, toasts and device storage. */
export interface LayoutServices {
  searchMessages(mailboxId: string, body: { q: string; folder: string; limit: number }): Promise<{ messages: Record<string, unknown>[] }>;
  setStarred(mailboxId: string, id: string, starred: boolean): Promise<unknown>;
  createBlock(mailboxId: string, record: { blockType: 'email'; value: string }, key: CreateKey): Promise<unknown>;
  toastSuccess(title: string, message?: string): void;
  toastError(title: string, message?: string): void;
  storage?: Pick<Storage, 'getItem' | 'setItem'>;
  now?: () => number;
}

export interface LayoutEvents {
  selectFolder(slug: string): void;
  openEmail(id: string): void;
  compose(): void;
}

function firstQueryValue(query: LocationQuery, name: string): string {
  const value = query[name];
  const first = Array.isArray(value) ? value[0] : value;
  return typeof first === 'string' ? first : '';
}


function readCollapsed(storage: LayoutServices['storage']): boolean {
  try {
    return storage?.getItem(SIDEBAR_COLLAPSED_KEY) === '1';
  } catch {
    return false;
  }
}

function spamAware(folder: string): string {
  const lower = folder.toLowerCase();
  return lower === 'junk' ? 'spam' : lower;
}

const LEADING_REPLY_PREFIX = /^\s*(re|fwd|fw):\s*/i;

export function createLayoutState(
  mailboxId: () => string,
  startQuery: LocationQuery,
  services: LayoutServices,
  events: LayoutEvents,
  /** A list that replaces the one given by `setMessages`, when the host supplies one. */
  externalMessages: () => MailMessage[] | undefined = () => undefined,
) {
  const startFolder = firstQueryValue(startQuery, 'folder');
  const startTool = firstQueryValue(startQuery, 'tool');

  const activeFolder = ref<string>((START_FOLDERS as readonly string[]).includes(startFolder) ? startFolder : 'inbox');
  const activeTool = ref<WorkspaceTool>((TOOLS as readonly string[]).includes(startTool) ? (startTool as WorkspaceTool) : '');
  // The message lists are shallow: grouping a large folder reads every message, and reading them
  // through reactive proxies costs more than the read from the offline copy. A change to a
  // message goes through `updateMessage`, which hands the lists on anew.
  const messages = shallowRef<MailMessage[]>([]);
  const companions = shallowRef<MailMessage[]>([]);
  const folders = ref<MailFolder[]>(emptyFolderList());
  const customFolders = ref<CustomFolder[]>([]);
  const selectedMessages = ref<string[]>([]);
  const viewingThread = ref<string | null>(null);
  const viewingThreadMessages: Ref<MailMessage[]> = ref([]);
  const replyingToMsgId = ref<string | null>(null);
  const searchQuery = ref('');
  const searchResults = shallowRef<MailMessage[]>([]);
  /** The latest search failed: its results are not "no results". Null while none has failed. */
  const searchFailure = shallowRef<{ failure: unknown } | null>(null);
  const threadingEnabled = ref(true);
  const showCompose = ref(false);
  const activeLabel = ref('');
  const sidebarOpen = ref(false);
  const desktopSidebarCollapsed = ref(readCollapsed(services.storage));
  const kbdHelpOpen = ref(false);
  const quota = reactive({ storageUsed: 0, storageTotal: 0, storagePercent: 0, planName: '' });
  let pendingMessage: string | null = firstQueryValue(startQuery, 'msg') || null;
  const deltas = new UnreadDeltas(services.now);

  const shownMessages = () => externalMessages() ?? messages.value;
  const filteredMessages = computed(() =>
    sortNewestFirst(
      searchQuery.value ? searchResults.value : shownMessages().filter((message) => message.folder === activeFolder.value),
    ),
  );
  const threadedMessages = computed<MailThread[]>(() =>
    groupConversations(filteredMessages.value, {
      threading: threadingEnabled.value,
      folder: activeFolder.value,
      searching: Boolean(searchQuery.value),
      companions: companions.value,
    }),
  );
  const totalMessageCount = computed(() => filteredMessages.value.length);
  const viewingThreadSubject = computed(() => {
    const first = viewingThreadMessages.value[0];
    return first ? first.subject.replace(LEADING_REPLY_PREFIX, '').trim() : '';
  });

  function setMessages(list: MailMessage[], options: { append?: boolean } = {}): void {
    if (options.append) {
      const present = new Set(messages.value.map((message) => message._id));
      messages.value = [...messages.value, ...list.filter((message) => !present.has(message._id))];
    } else {
      messages.value = list;
    }
    if (pendingMessage && list.some((message) => message._id === pendingMessage)) {
      const id = pendingMessage;
      pendingMessage = null;
      events.openEmail(id);
    }
  }

  function setCompanionMessages(list: MailMessage[]): void {
    companions.value = list;
  }

  function findMessage(id: string): MailMessage | undefined {
    return shownMessages().find((message) => message._id === id) ?? companions.value.find((message) => message._id === id);
  }

  function updateFolders(list: MailFolder[]): void {
    folders.value = deltas.apply(list);
  }

  function setCustomFolders(list: CustomFolder[]): void {
    customFolders.value = list;
  }

  function adjustFolderUnread(slug: string, delta: number): number {
    return deltas.adjust(folders.value, slug, delta);
  }

  const messageLists = [messages, searchResults, companions, viewingThreadMessages];

  /** Writes a change into every copy of a message the view holds; the lists in `redrawn` that held one are handed on anew. */
  function writeMessage(id: string, patch: Partial<MailMessage>, redrawn: readonly Ref<MailMessage[]>[]): void {
    // Found before any is written: the lists share objects, and a new id would hide the later copies.
    const holding = messageLists.filter((list) => list.value.some((message) => message._id === id));
    const copies = holding.flatMap((list) => list.value.filter((message) => message._id === id));
    for (const message of copies) {
      for (const [field, value] of Object.entries(patch) as [keyof MailMessage, unknown][]) {
        if (value === undefined) delete message[field];
        else (message as unknown as Record<string, unknown>)[field] = value;
      }
    }
    for (const list of holding) if (redrawn.includes(list)) list.value = [...list.value];
  }

  /**
   * Writes a change into every copy of a message the view holds (the page's stored lists share
   * these objects) and hands each list that held one on anew, so its rows and the reader redraw.
   * A field given as undefined is removed.
   */
  function updateMessage(id: string, patch: Partial<MailMessage>): void {
    writeMessage(id, patch, messageLists);
  }

  function updateMessageBody(id: string, html: string, text: string, attachments?: MailAttachment[]): void {
    const files = Array.isArray(attachments)
      ? { attachments, attachmentCount: attachments.length, hasAttachments: attachments.length > 0 }
      : {};
    // Rows show no body, only whether there are files: bodies read ahead for a whole page do not
    // group the folder again unless that changes.
    const rowsChange =
      files.hasAttachments !== undefined &&
      messageLists.some((list) => list.value.some((message) => message._id === id && message.hasAttachments !== files.hasAttachments));
    writeMessage(id, { bodyHtml: html, bodyText: text, ...files }, rowsChange ? messageLists : [viewingThreadMessages]);
  }

  /** The service gave a message a new id: every list, the open conversation, the reply and the selection follow. */
  function renameMessage(oldId: string, newId: string): void {
    if (!oldId || !newId || oldId === newId) return;
    updateMessage(oldId, { _id: newId });
    if (viewingThread.value === oldId) viewingThread.value = newId;
    if (replyingToMsgId.value === oldId) replyingToMsgId.value = newId;
    if (selectedMessages.value.includes(oldId)) selectedMessages.value = selectedMessages.value.map((id) => (id === oldId ? newId : id));
    if (pendingMessage === oldId) pendingMessage = newId;
  }

  function updateQuota(value: MailboxQuota): void {
    quota.storageUsed = value.usedBytes;
    quota.storageTotal = value.limitBytes;
    quota.storagePercent = value.usedPercent;
    quota.planName = value.planName ?? '';
  }

  function openEmail(id: string): void {
    const inMessages = shownMessages().find((message) => message._id === id);
    const companion = inMessages ? undefined : companions.value.find((message) => message._id === id);
    const hit = inMessages || companion ? undefined : searchResults.value.find((message) => message._id === id);
    const message = inMessages ?? companion ?? hit;
    if (!message) return;
    const source = hit ? searchResults.value : shownMessages();
    const conversation = conversationOf(message, source, {
      threading: threadingEnabled.value,
      companions: activeFolder.value === 'inbox' ? companions.value : [],
    });
    viewingThreadMessages.value = sortOldestFirst(conversation);
    viewingThread.value = id;
    for (const member of conversation) if (!member.isRead) updateMessage(member._id, { isRead: true });
  }

  function closeEmailView(): void {
    const conversation = viewingThreadMessages.value;
    const reference = conversation.find((message) => message._id === viewingThread.value) ?? conversation[0];
    const active = spamAware(activeFolder.value);
    const inActive = conversation.some((message) => spamAware(message.folder) === active);
    const target = inActive || !reference ? activeFolder.value : spamAware(reference.folder);
    viewingThread.value = null;
    viewingThreadMessages.value = [];
    replyingToMsgId.value = null;
    if (target !== activeFolder.value || searchQuery.value || activeLabel.value) handleSelectFolder(target);
  }

  async function toggleStar(id: string): Promise<void> {
    const message = messages.value.find((entry) => entry._id === id);
    if (!message) return;
    const starred = !message.isStarred;
    updateMessage(id, { isStarred: starred });
    try {
      await services.setStarred(mailboxId(), id, starred);
    } catch (failure) {
      updateMessage(id, { isStarred: !starred });
      console.error('Star toggle failed:', failure);
      services.toastError(t('mailActions.starFailed'), failureText(failure));
    }
  }

  function toggleSelect(id: string): void {
    const index = selectedMessages.value.indexOf(id);
    if (index === -1) selectedMessages.value = [...selectedMessages.value, id];
    else selectedMessages.value = selectedMessages.value.filter((entry) => entry !== id);
  }

  function setSelection(ids: readonly string[]): void {
    selectedMessages.value = [...ids];
  }

  function extendSelection(ids: readonly string[]): void {
    const present = new Set(selectedMessages.value);
    selectedMessages.value = [...selectedMessages.value, ...ids.filter((id) => !present.has(id) && present.add(id))];
  }

  function clearSelection(): void {
    selectedMessages.value = [];
  }

  // Only the reply to the latest search counts; an older one that arrives late is dropped.
  let searchCounter = 0;
  let searchTimer: ReturnType<typeof setTimeout> | undefined;

  async function runServerSearch(query: string): Promise<void> {
    const mailbox = mailboxId();
    if (!mailbox) return;
    if (!query.trim()) {
      searchResults.value = [];
      searchFailure.value = null;
      return;
    }
    searchCounter += 1;
    const mine = searchCounter;
    try {
      const reply = await services.searchMessages(mailbox, { q: query.trim(), folder: 'anywhere', limit: searchResultLimit });
      if (mine !== searchCounter) return;
      const hits = Array.isArray(reply.messages) ? reply.messages : [];
      searchResults.value = hits.map((hit) => searchHitToMessage(hit, mailbox));
      searchFailure.value = null;
    } catch (failure) {
      if (mine !== searchCounter) return;
      searchResults.value = [];
      searchFailure.value = { failure };
      services.toastError(t('toasts.searchFailed'), failureText(failure));
    }
  }

  /** Asks the service again for the current search. */
  const retrySearch = () => runServerSearch(searchQuery.value);

  function setSearchQuery(text: string): void {
    searchQuery.value = text;
    clearTimeout(searchTimer);
    searchTimer = undefined;
    if (activeLabel.value && !text.includes(`label:${activeLabel.value}`)) activeLabel.value = '';
    // A new search owes nothing to the last one's failure.
    searchFailure.value = null;
    if (!text.trim()) {
      searchCounter += 1;
      searchResults.value = [];
      return;
    }
    searchTimer = setTimeout(() => {
      searchTimer = undefined;
      void runServerSearch(text);
    }, searchDebounceMs);
  }

  function toggleThreading(): void {
    threadingEnabled.value = !threadingEnabled.value;
  }

  function followConversationSetting(value: unknown): void {
    if (typeof value === 'boolean') threadingEnabled.value = value;
  }

  function replyToMessage(message: MailMessage): void {
    replyingToMsgId.value = message._id;
  }

  function cancelReply(): void {
    replyingToMsgId.value = null;
  }

  // One key per blocked address: blocking again after a lost answer adds the block once.
  const blockKey = useCreateKeys();

  async function blockSender(message: MailMessage): Promise<void> {
    const mailbox = mailboxId();
    try {
      await services.createBlock(mailbox, { blockType: 'email', value: message.fromAddress }, blockKey(`${mailbox}\n${message.fromAddress}`));
      dismissUnconfirmedCreate('block');
      services.toastSuccess(t('toasts.senderBlocked'), message.fromAddress);
    } catch (failure) {
      if (createUnconfirmed(failure)) reportUnconfirmedCreate('block', () => blockSender(message));
      else services.toastError(t('toasts.blockSenderFailed'), failureText(failure));
    }
  }

  function handleSelectFolder(slug: string): void {
    activeFolder.value = slug;
    activeTool.value = '';
    selectedMessages.value = [];
    viewingThread.value = null;
    viewingThreadMessages.value = [];
    showCompose.value = false;
    replyingToMsgId.value = null;
    sidebarOpen.value = false;
    activeLabel.value = '';
    setSearchQuery('');
    events.selectFolder(slug);
  }

  /**
   * The palette's folder jump: an open tool or conversation stays open, but a search and a
   * selection belong to the folder left behind.
   */
  function jumpToFolder(slug: string): void {
    activeFolder.value = slug;
    selectedMessages.value = [];
    activeLabel.value = '';
    setSearchQuery('');
    events.selectFolder(slug);
  }

  function handleSelectTool(tool: WorkspaceTool): void {
    activeTool.value = activeTool.value === tool ? '' : tool;
    showCompose.value = false;
    viewingThread.value = null;
    viewingThreadMessages.value = [];
    sidebarOpen.value = false;
  }

  function handleSelectLabel(slug: string): void {
    activeTool.value = '';
    viewingThread.value = null;
    viewingThreadMessages.value = [];
    replyingToMsgId.value = null;
    sidebarOpen.value = false;
    activeLabel.value = slug;
    setSearchQuery(`label:${slug}`);
  }

  function handleCompose(): void {
    showCompose.value = true;
    viewingThread.value = null;
    viewingThreadMessages.value = [];
    sidebarOpen.value = false;
    events.compose();
  }

  function toggleDesktopSidebar(): void {
    desktopSidebarCollapsed.value = !desktopSidebarCollapsed.value;
    try {
      services.storage?.setItem(SIDEBAR_COLLAPSED_KEY, desktopSidebarCollapsed.value ? '1' : '0');
    } catch {
      // A preference that cannot be stored only lasts for this page.
    }
  }

  function dispose(): void {
    clearTimeout(searchTimer);
    searchCounter += 1;
  }

  return {
    activeFolder,
    activeTool,
    messages,
    companions,
    folders,
    customFolders,
    selectedMessages,
    viewingThread,
    viewingThreadMessages,
    viewingThreadSubject,
    replyingToMsgId,
    searchQuery,
    searchResults,
    searchFailure,
    threadingEnabled,
    showCompose,
    activeLabel,
    sidebarOpen,
    desktopSidebarCollapsed,
    kbdHelpOpen,
    quota,
    filteredMessages,
    threadedMessages,
    totalMessageCount,
    setMessages,
    setCompanionMessages,
    findMessage,
    updateFolders,
    setCustomFolders,
    adjustFolderUnread,
    updateMessage,
    updateMessageBody,
    renameMessage,
    updateQuota,
    openEmail,
    closeEmailView,
    toggleStar,
    toggleSelect,
    setSelection,
    extendSelection,
    clearSelection,
    runServerSearch,
    retrySearch,
    setSearchQuery,
    toggleThreading,
    followConversationSetting,
    replyToMessage,
    forwardMessage: replyToMessage,
    cancelReply,
    blockSender,
    handleSelectFolder,
    handleSelectTool,
    jumpToFolder,
    handleSelectLabel,
    handleCompose,
    /** Asks the page to load a folder again (after its rename, say) without changing the view. */
    reloadFolder: (slug: string) => events.selectFolder(slug),
    openSidebar: () => void (sidebarOpen.value = true),
    closeSidebar: () => void (sidebarOpen.value = false),
    toggleDesktopSidebar,
    dispose,
  };
}

export type LayoutState = ReturnType<typeof createLayoutState>;
