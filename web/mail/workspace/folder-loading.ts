// The mail page's loading of folders: counts and the folder list, the active folder cache
// first and then from the service, paging, companions for conversations and body prefetch.
import { computed, ref, shallowReactive, type Ref } from 'vue';
import { isFolderFailure, type FolderFailure, type MailSync } from '@/data/sync';
import type { MailAttachment, MailMessage } from '@/data/offline';
import { NO_SUBJECT } from '@/data/offline/normalize';
import { mergeFirstPage } from './folder-merge';
import { buildFolderLists, serviceFolderName, toServiceFolder, type ServiceFolder } from './folders';
import { sortNewestFirst } from './grouping';
import { folderTitle } from './page-view';
import type { WorkspaceHandle } from './workspace-handle';

export const folderPageSize = 200;
export const recentlyRemovedMs = 30_000;
export const bodyPrefetchWorkers = 6;
export const bodyPrefetchWindow = 50;
export const folderRetryDelayMs = 5000;

type ApiRecord = Record<string, unknown>;

export type ListSource = 'offline' | 'service';

export interface FolderPagingState {
  loadedPages: number;
  total: number;
  hasMore: boolean;
  loading: boolean;
}

export interface LoadingServices {
  getFolders(mailboxId: string): Promise<{ folders: ApiRecord[] }>;
  getMessages(mailboxId: string, query: { folder: string; page: number; perPage: number }): Promise<{ messages: ApiRecord[]; pagination?: { total?: number } }>;
  getMessage(mailboxId: string, id: string, folder: string, subfolder: undefined, options: { peek: boolean }): Promise<{ message: ApiRecord }>;
  listSubmissions(mailboxId: string): Promise<{ submissions: ApiRecord[] }>;
  sync(mailboxId: string): Pick<MailSync, 'loadFolder' | 'prefetchBodies'>;
  /** The offline copy of a whole folder. */
  cachedFolder(mailboxId: string, slug: string): Promise<MailMessage[]>;
  mapMessage(record: ApiRecord, folder: string, mailboxId: string): MailMessage;
  addRecentContacts(list: { email: string; name?: string }[] | string[]): void;
  setInboxUnread(email: string, count: number): void;
  isFullLocalMode(): boolean;
  refreshQuota(): Promise<void>;
  toastRefreshed(folderName: string): void;
  /** The next page the service did not give, with why. */
  toastLoadMoreFailed(failure: unknown): void;
  /** A refresh the service did not answer, with why: the list is what was loaded before. */
  toastRefreshFailed(folderName: string, failure: unknown): void;
}

export interface PageUser {
  email: string;
  name: string;
  mailboxId: string;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function recipientText(entry: unknown): string {
  if (typeof entry === 'string') return entry.trim();
  if (!entry || typeof entry !== 'object') return '';
  const record = entry as ApiRecord;
  const address = text(record.email || record.address).trim();
  const name = text(record.name).trim();
  if (!address) return '';
  return name ? `${name} <${address}>` : address;
}

/** A scheduled submission as a row of the Scheduled view. */
export function submissionToMessage(submission: ApiRecord, user: PageUser, now: Date = new Date()): MailMessage {
  const named = Array.isArray(submission.to) ? submission.to.map(recipientText).filter(Boolean) : [];
  const envelope = submission.envelope && typeof submission.envelope === 'object' ? (submission.envelope as ApiRecord) : {};
  const rcptTo = Array.isArray(envelope.rcptTo) ? envelope.rcptTo.map(recipientText).filter(Boolean) : [];
  const sendAt = text(submission.sendAt) || now.toISOString();
  return {
    _id: text(submission.emailId) || text(submission.id),
    mailboxId: user.mailboxId,
    folder: 'scheduled',
    messageId: '',
    fromAddress: user.email,
    fromName: user.name,
    toAddresses: named.length ? named : rcptTo,
    subject: text(submission.subject) || NO_SUBJECT,
    preview: text(submission.preview),
    hasAttachments: false,
    labelSlugs: [],
    isImportant: false,
    attachmentCount: 0,
    sizeBytes: 0,
    isRead: true,
    isStarred: false,
    isSpam: false,
    inReplyTo: '',
    isDraft: false,
    hasDraft: false,
    receivedAt: sendAt,
    createdAt: sendAt,
    submissionId: text(submission.id),
  };
}

function contactsOf(list: readonly MailMessage[]): { email: string; name?: string }[] {
  const contacts: { email: string; name?: string }[] = [];
  for (const message of list) {
    if (message.fromAddress) contacts.push({ email: message.fromAddress, name: message.fromName || undefined });
    for (const to of message.toAddresses ?? []) if (to) contacts.push({ email: to });
  }
  return contacts;
}

export function useFolderLoading(
  layout: () => WorkspaceHandle | null | undefined,
  user: () => PageUser,
  services: LoadingServices,
) {
  const folderLists = new Map<string, MailMessage[]>();
  const folderPaging = new Map<string, FolderPagingState>();
  const pagingVersion = ref(0);
  const isLoading = ref(true);
  const foldersLoaded = ref(false);
  const recentlyRemoved = new Map<string, number>();
  /** Why the last load of a folder failed, by folder key; gone once a load works. */
  const loadFailures = shallowReactive(new Map<string, FolderFailure>());
  /** Where each folder's shown list came from: the offline copy until the service's list replaces it. */
  const listSources = shallowReactive(new Map<string, ListSource>());
  const retryArmed = new Set<string>();
  const timers = new Set<ReturnType<typeof setTimeout>>();
  let disposed = false;

  const activeFolder = () => layout()?.activeFolder || 'inbox';
  const keyOf = (folder: string) => `${user().mailboxId}-${folder}`;
  const activeKey = () => keyOf(activeFolder());

  function paging(key: string): FolderPagingState {
    let state = folderPaging.get(key);
    if (!state) {
      state = { loadedPages: 0, total: 0, hasMore: false, loading: false };
      folderPaging.set(key, state);
    }
    return state;
  }

  function setPaging(key: string, patch: Partial<FolderPagingState>): void {
    Object.assign(paging(key), patch);
    pagingVersion.value += 1;
  }

  // The paging records change in place: each derived value reads the version itself, so it
  // recomputes even when the record it finds is the same object as before.
  function activePaging(): FolderPagingState | undefined {
    void pagingVersion.value;
    return folderPaging.get(activeKey());
  }
  const hasMoreOnServer = computed(() => activePaging()?.hasMore ?? false);
  const loadingMore = computed(() => {
    const state = activePaging();
    return Boolean(state && state.loadedPages > 0 && state.loading);
  });
  const serverTotalCount = computed(() => activePaging()?.total ?? 0);
  /** The active folder's last load failed: the list must not pass its emptiness off as the folder's. */
  const activeLoadFailure = computed<FolderFailure | null>(() => loadFailures.get(activeKey()) ?? null);
  const activeListSource = computed<ListSource | null>(() => listSources.get(activeKey()) ?? null);

  /** Ids taken out by an optimistic action stay hidden from reloads for a while. */
  function markRemoved(ids: readonly string[], now = Date.now()): void {
    for (const id of ids) recentlyRemoved.set(id, now);
  }

  /** A removal whose request failed: the next load shows the message again. */
  function forgetRemoved(id: string): void {
    recentlyRemoved.delete(id);
  }

  function withoutRemoved(list: readonly MailMessage[]): MailMessage[] {
    if (recentlyRemoved.size === 0) return [...list];
    return list.filter((message) => !recentlyRemoved.has(message._id));
  }

  function pruneRemoved(): void {
    const cutoff = Date.now() - recentlyRemovedMs;
    for (const [id, at] of recentlyRemoved) if (at <= cutoff) recentlyRemoved.delete(id);
  }

  function later(work: () => void, ms: number): void {
    const timer = setTimeout(() => {
      timers.delete(timer);
      if (!disposed) work();
    }, ms);
    timers.add(timer);
  }

  async function loadFolderCounts(): Promise<void> {
    const mailboxId = user().mailboxId;
    if (!mailboxId) return;
    try {
      let serviceFolders: ServiceFolder[];
      try {
        const reply = await services.getFolders(mailboxId);
        serviceFolders = (Array.isArray(reply.folders) ? reply.folders : []).map(toServiceFolder);
      } catch (failure) {
        // A failed call is no news: the sidebar keeps the folders and counts it showed (custom
        // folders do not vanish, counts do not drop to 0). The polls start all the same and try again.
        console.warn('Failed to load folder list:', failure);
        foldersLoaded.value = true;
        return;
      }
      const { folders, customFolders } = buildFolderLists(serviceFolders);
      const view = layout();
      view?.updateFolders(folders);
      view?.setCustomFolders(customFolders);
      foldersLoaded.value = true;
      const email = user().email;
      if (email) services.setInboxUnread(email, view?.folders.find((folder) => folder.slug === 'inbox')?.unread ?? folders[0].unread);
    } catch (failure) {
      console.error('Failed to load folder counts:', failure);
    }
  }

  async function loadScheduled(key: string, isCurrent: () => boolean): Promise<boolean> {
    try {
      const reply = await services.listSubmissions(user().mailboxId);
      const list = (Array.isArray(reply.submissions) ? reply.submissions : []).map((entry) => submissionToMessage(entry, user()));
      folderLists.set(key, list);
      if (isCurrent()) layout()?.setMessages(list);
      setPaging(key, { total: list.length, loadedPages: 1 });
      listSources.set(key, 'service');
      loadFailures.delete(key);
      return true;
    } catch (failure) {
      console.error('Failed to load scheduled submissions:', failure);
      loadFailures.set(key, { failure });
      return false;
    }
  }

  /** Loads the active folder; answers whether the service answered with its list. */
  async function loadCurrentFolder(): Promise<boolean> {
    const mailboxId = user().mailboxId;
    const view = layout();
    if (!mailboxId || !view) return false;
    const folder = activeFolder();
    const serviceName = serviceFolderName(folder, view.customFolders);
    const key = keyOf(folder);
    // A reply for a folder the user has left is kept for that folder but not shown.
    const isCurrent = () => !disposed && activeKey() === key;
    const hadList = folderLists.has(key);
    if (!hadList) isLoading.value = true;
    pruneRemoved();
    const pagingBefore = { ...paging(key) };
    setPaging(key, { loadedPages: 0, total: 0, hasMore: false, loading: true });
    try {
      if (folder === 'scheduled') return await loadScheduled(key, isCurrent);
      const sync = services.sync(mailboxId);
      const { fromCache, hydrate } = await sync.loadFolder(folder, serviceName, {
        page: 1,
        perPage: folderPageSize,
        mapApiMessage: (record) => services.mapMessage(record, folder, mailboxId),
      });
      if (fromCache.length > 0 && !hadList) {
        const list = withoutRemoved(fromCache);
        folderLists.set(key, list);
        listSources.set(key, 'offline');
        if (isCurrent()) {
          layout()?.setMessages(list);
          isLoading.value = false;
        }
        services.addRecentContacts(contactsOf(list));
      }
      const outcome = await hydrate;
      if (!isFolderFailure(outcome)) {
        const result = outcome;
        let list = withoutRemoved(result.messages);
        const complete = result.messages.length < folderPageSize;
        let state: Partial<FolderPagingState> = { loadedPages: 1, total: result.total, hasMore: !complete };
        // A poll or a return to the folder keeps the rows loaded further down and the bodies fetched.
        const held = folderLists.get(key);
        if (held && !services.isFullLocalMode()) {
          list = withoutRemoved(mergeFirstPage(held, list, complete));
          if (!complete && list.length > result.messages.length && pagingBefore.loadedPages > 1) {
            state = { ...state, loadedPages: pagingBefore.loadedPages, hasMore: pagingBefore.hasMore };
          }
        }
        if (services.isFullLocalMode()) {
          try {
            const cached = await services.cachedFolder(mailboxId, folder);
            if (cached.length > list.length) {
              list = withoutRemoved(sortNewestFirst(cached));
              state = { loadedPages: Math.max(1, Math.ceil(list.length / folderPageSize)), total: list.length, hasMore: false };
            }
          } catch (failure) {
            console.warn('[mail/local-first] cache read failed:', failure);
          }
        }
        setPaging(key, state);
        folderLists.set(key, list);
        listSources.set(key, 'service');
        if (isCurrent()) layout()?.setMessages(list);
        if (folder === 'inbox') void loadSentCompanions();
        services.addRecentContacts(contactsOf(list));
        const firstIds = result.messages.slice(0, bodyPrefetchWindow).map((message) => message._id).filter(Boolean);
        void sync.prefetchBodies(firstIds, serviceName).catch(() => {});
        void prefetchBodiesInMemory(list, serviceName);
        retryArmed.delete(key);
        loadFailures.delete(key);
        return true;
      } else {
        loadFailures.set(key, outcome);
        const stored = folderLists.get(key);
        if (stored) {
          const n = stored.length;
          setPaging(key, { loadedPages: Math.max(1, Math.ceil(n / folderPageSize)), total: n, hasMore: n >= folderPageSize });
        }
        if (!retryArmed.has(key)) {
          retryArmed.add(key);
          later(() => {
            if (activeKey() === key) void loadCurrentFolder();
          }, folderRetryDelayMs);
        }
        return false;
      }
    } catch (failure) {
      console.error('Failed to load folder messages:', failure);
      loadFailures.set(key, { failure });
      return false;
    } finally {
      setPaging(key, { loading: false });
      if (isCurrent()) isLoading.value = false;
    }
  }

  async function loadSentCompanions(): Promise<void> {
    const mailboxId = user().mailboxId;
    try {
      const { fromCache, hydrate } = await services.sync(mailboxId).loadFolder('sent', serviceFolderName('sent'), {
        page: 1,
        perPage: folderPageSize,
        mapApiMessage: (record) => services.mapMessage(record, 'sent', mailboxId),
      });
      if (fromCache.length > 0) layout()?.setCompanionMessages(fromCache);
      const outcome = await hydrate;
      if (!isFolderFailure(outcome) && !disposed) layout()?.setCompanionMessages(outcome.messages);
    } catch {
      // Companions only complete conversations; the inbox shows without them.
    }
  }

  async function prefetchBodiesInMemory(list: readonly MailMessage[], serviceName: string): Promise<void> {
    const mailboxId = user().mailboxId;
    const queue = list
      .slice(0, bodyPrefetchWindow)
      .filter((message) => message._id && !message.bodyHtml && !message.bodyText && !message.isDraft);
    const hasBody = (message: MailMessage) => {
      const shown = layout()?.findMessage(message._id) ?? message;
      return Boolean(shown.bodyHtml || shown.bodyText || message.bodyHtml || message.bodyText);
    };
    let next = 0;
    async function worker(): Promise<void> {
      while (next < queue.length && !disposed) {
        const message = queue[next];
        next += 1;
        if (hasBody(message)) continue;
        try {
          // Peek, so reading ahead does not mark anything read.
          const reply = await services.getMessage(mailboxId, message._id, serviceName, undefined, { peek: true });
          const body = reply.message ?? {};
          const html = text(body.html);
          const plain = text(body.text);
          if (!html && !plain) continue;
          const attachments = Array.isArray(body.attachments) ? (body.attachments as MailAttachment[]) : undefined;
          layout()?.updateMessageBody(message._id, html, plain, attachments);
        } catch {
          // The reader fetches the body itself when it is opened.
        }
      }
    }
    await Promise.all(Array.from({ length: Math.min(bodyPrefetchWorkers, queue.length) }, worker));
  }

  async function loadMoreMessages(): Promise<void> {
    const mailboxId = user().mailboxId;
    const view = layout();
    if (!mailboxId || !view) return;
    const folder = activeFolder();
    const key = keyOf(folder);
    const state = paging(key);
    if (state.loading || !state.hasMore) return;
    setPaging(key, { loading: true });
    const serviceName = serviceFolderName(folder, view.customFolders);
    const page = state.loadedPages + 1;
    try {
      const reply = await services.getMessages(mailboxId, { folder: serviceName, page, perPage: folderPageSize });
      const fetched = (Array.isArray(reply.messages) ? reply.messages : []).map((record) => services.mapMessage(record, folder, mailboxId));
      const stored = folderLists.get(key) ?? [];
      if (fetched.length > 0) {
        const present = new Set(stored.map((message) => message._id));
        const added = withoutRemoved(fetched).filter((message) => !present.has(message._id));
        folderLists.set(key, [...stored, ...added]);
        if (activeKey() === key) layout()?.setMessages(added, { append: true });
        services.addRecentContacts(contactsOf(added));
        void prefetchBodiesInMemory(added, serviceName);
      }
      const serviceTotal = typeof reply.pagination?.total === 'number' ? reply.pagination.total : state.total;
      setPaging(key, {
        loadedPages: page,
        total: Math.max(serviceTotal, folderLists.get(key)?.length ?? 0),
        hasMore: fetched.length >= folderPageSize,
      });
    } catch (failure) {
      // The list stays as it is and offers the next page again.
      console.error('Failed to load more folder messages:', failure);
      services.toastLoadMoreFailed(failure);
    } finally {
      setPaging(key, { loading: false });
    }
  }

  async function reloadMailbox(): Promise<boolean> {
    const [, answered] = await Promise.all([loadFolderCounts(), loadCurrentFolder()]);
    return answered;
  }

  function loadSelectedFolder(slug: string): void {
    const stored = folderLists.get(keyOf(slug));
    if (stored) layout()?.setMessages(stored);
    else isLoading.value = true;
    void loadCurrentFolder();
    void loadFolderCounts();
    void services.refreshQuota();
  }

  async function refreshFolder(): Promise<void> {
    const folder = activeFolder();
    folderLists.delete(keyOf(folder));
    const answered = foldersLoaded.value ? await loadCurrentFolder() : await reloadMailbox();
    const name = folderTitle(folder, layout()?.customFolders ?? []);
    // "Up to date" only when the service said so; a failed or offline refresh says it failed, and why.
    if (answered) services.toastRefreshed(name);
    else services.toastRefreshFailed(name, loadFailures.get(keyOf(folder))?.failure);
  }

  /** Stops retries and background work when the page goes away. */
  function dispose(): void {
    disposed = true;
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
  }

  return {
    folderLists,
    folderPaging,
    isLoading: isLoading as Ref<boolean>,
    foldersLoaded: foldersLoaded as Ref<boolean>,
    hasMoreOnServer,
    loadingMore,
    serverTotalCount,
    activeLoadFailure,
    activeListSource,
    recentlyRemoved: recentlyRemoved as ReadonlyMap<string, number>,
    keyOf,
    markRemoved,
    forgetRemoved,
    loadFolderCounts,
    loadCurrentFolder,
    loadSentCompanions,
    prefetchBodiesInMemory,
    loadMoreMessages,
    loadSelectedFolder,
    refreshFolder,
    reloadMailbox,
    dispose,
  };
}

export type FolderLoading = ReturnType<typeof useFolderLoading>;
