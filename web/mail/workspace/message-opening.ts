// Opening a conversation from the list: the layout shows it at once, unread messages are marked
// read at the service, and bodies not yet in memory come from the offline copy or the service.
import { computed, ref, shallowRef } from 'vue';
import type { MailMessage } from '@/data/offline';
import type { MailSync } from '@/data/sync';
import { serviceFolderName } from './folders';
import type { RenameCarrier } from './message-renames';
import type { WorkspaceHandle } from './workspace-handle';

/**
 * The messages opening one marks read, in the folder list's order: the unread ones of the
 * service's thread (with conversations on) and the unread ones the reader shows with it. The
 * reader's conversation is grouped by subject and may hold messages of other service threads;
 * they are shown as read, so the service hears of them too, or the next load would bring them
 * back unread.
 */
export function idsToMarkRead(
  opened: MailMessage | undefined,
  stored: readonly MailMessage[],
  unreadBefore: ReadonlySet<string>,
  threading: boolean,
  shown: readonly MailMessage[],
): string[] {
  // Drafts are never marked read.
  if (!opened || opened.folder === 'drafts') return [];
  const shownIds = new Set(shown.map((message) => message._id));
  const sameThread = (message: MailMessage) => threading && Boolean(opened.threadId) && message.threadId === opened.threadId;
  return stored
    .filter((message) => unreadBefore.has(message._id) && (message._id === opened._id || sameThread(message) || shownIds.has(message._id)))
    .map((message) => message._id);
}

export interface OpeningServices {
  mailboxId(): string;
  accountEmail(): string;
  sync(mailboxId: string): Pick<MailSync, 'loadBody'>;
  setReadStatus(mailboxId: string, id: string, read: boolean, folder: string): Promise<{ newFilename?: string } | unknown>;
  setInboxUnread(email: string, count: number): void;
  /** The active folder's stored list, and storing a changed copy of it. */
  storedList(): MailMessage[] | undefined;
  storeList(list: MailMessage[]): void;
  /** Drafts open in a compose window instead of the reader. */
  openDraft?(id: string): Promise<void>;
  /** Carries a rename by the service everywhere the id is held, and names a renamed message now. */
  renames: RenameCarrier;
}

/** A body the service did not give: why, and the service folder to ask again. */
export interface BodyFailure {
  failure: unknown;
  folder: string;
}

export function useMessageOpening(layout: () => WorkspaceHandle | null | undefined, services: OpeningServices) {
  const loadingBodyIds = ref(new Set<string>());

  const live = (id: string) => services.renames.live(id);
  const carry = (oldId: string, newId: string, patch?: Partial<MailMessage>) => services.renames.carry(oldId, newId, patch);

  /**
   * Bodies the service refused, by the message's name when it was asked for: the reader says so
   * instead of showing the preview as the body. The read mark may rename the message meanwhile,
   * so readers go through `bodyFailures`, which names each by its live name.
   */
  const refusedBodies = shallowRef(new Map<string, BodyFailure>());
  const bodyFailures = computed(() => new Map([...refusedBodies.value].map(([id, failed]) => [live(id), failed])));

  function setBodyFailure(id: string, failed: BodyFailure | null): void {
    const next = new Map([...refusedBodies.value].filter(([key]) => live(key) !== live(id)));
    if (failed) next.set(id, failed);
    if (failed || next.size !== refusedBodies.value.size) refusedBodies.value = next;
  }

  function setLoading(id: string, loading: boolean): void {
    const next = new Set(loadingBodyIds.value);
    if (loading) next.add(id);
    else next.delete(id);
    loadingBodyIds.value = next;
  }

  async function loadBody(id: string, serviceName: string): Promise<void> {
    const mailboxId = services.mailboxId();
    const { fromCache, hydrate, failure } = await services.sync(mailboxId).loadBody(id, serviceName);
    if (fromCache && (fromCache.html || fromCache.text)) {
      layout()?.updateMessageBody(live(id), fromCache.html, fromCache.text, fromCache.attachments);
      return;
    }
    setBodyFailure(live(id), null);
    setLoading(live(id), true);
    try {
      const body = await hydrate;
      if (!body) {
        setBodyFailure(live(id), { failure: failure(), folder: serviceName });
        return;
      }
      // Opening an unread message may rename it at the service before the read mark's reply does.
      if (body.filename) carry(live(id), body.filename, { isRead: true });
      layout()?.updateMessageBody(live(id), body.html, body.text, body.attachments);
    } finally {
      setLoading(live(id), false);
    }
  }

  /**
   * Marks the opened messages read: each folder's count drops at once, the service hears of
   * them one at a time (each in its own folder: a search hit may live in another one), and the
   * count rises again by those it refused.
   */
  async function markRead(view: WorkspaceHandle, messages: readonly MailMessage[]): Promise<void> {
    const mailboxId = services.mailboxId();
    const email = services.accountEmail();
    const folderOf = (message: MailMessage) => message.folder || view.activeFolder || 'inbox';
    const setCount = (folder: string, delta: number) => {
      const count = view.adjustFolderUnread(folder, delta);
      if (folder === 'inbox' && email) services.setInboxUnread(email, count);
    };
    const perFolder = new Map<string, number>();
    for (const message of messages) perFolder.set(folderOf(message), (perFolder.get(folderOf(message)) ?? 0) + 1);
    for (const [folder, count] of perFolder) setCount(folder, -count);
    const failed = new Map<string, number>();
    for (const message of messages) {
      const id = message._id;
      const folder = folderOf(message);
      try {
        const serviceName = serviceFolderName(folder, view.customFolders);
        const reply = (await services.setReadStatus(mailboxId, live(id), true, serviceName)) as { newFilename?: string } | undefined;
        const stored = services.storedList()?.find((entry) => entry._id === live(id));
        if (stored) stored.isRead = true;
        // The service renames a message whose read state changes; later requests use the new name.
        if (reply?.newFilename) carry(live(id), reply.newFilename, { isRead: true });
      } catch (failure) {
        console.error('Mark read failed:', failure);
        failed.set(folder, (failed.get(folder) ?? 0) + 1);
      }
    }
    const list = services.storedList();
    if (list) {
      const copy = [...list];
      services.storeList(copy);
      view.setMessages(copy);
    }
    for (const [folder, count] of failed) setCount(folder, count);
  }

  async function openMessage(id: string): Promise<void> {
    const view = layout();
    const mailboxId = services.mailboxId();
    if (!view || !mailboxId) return;
    // The message's own folder decides: a search hit from the inbox opened while Drafts is shown reads as mail.
    const opened = view.filteredMessages.find((message) => message._id === id) ?? view.findMessage(id);
    if ((opened ? opened.folder === 'drafts' : view.activeFolder === 'drafts') && services.openDraft) {
      await services.openDraft(id);
      return;
    }
    // Taken before the layout marks the conversation read in memory. A search hit from another
    // folder is not in the active folder's list: it counts with it.
    const folderList = services.storedList() ?? view.messages;
    const stored = opened && !folderList.includes(opened) && !folderList.some((message) => message._id === opened._id) ? [...folderList, opened] : folderList;
    const unreadBefore = new Set(stored.filter((message) => !message.isRead && !message.isDraft).map((message) => message._id));
    view.openEmail(id);
    if (view.viewingThread !== id) return;
    const toMark = idsToMarkRead(opened, stored, unreadBefore, view.threadingEnabled, view.viewingThreadMessages);
    for (const message of view.viewingThreadMessages) {
      if (!message.bodyHtml && !message.bodyText) {
        const serviceName = serviceFolderName(message.folder, view.customFolders);
        loadBody(message._id, serviceName).catch((failure: unknown) => console.error('Failed to load message body:', failure));
      }
    }
    if (toMark.length > 0) {
      const byId = new Map(stored.map((message) => [message._id, message]));
      await markRead(view, toMark.map((markId) => byId.get(markId)!));
    }
  }

  /** The reader's Try again on a body the service refused. */
  async function retryBody(message: Pick<MailMessage, '_id'>): Promise<void> {
    const failed = bodyFailures.value.get(live(message._id));
    if (!failed || !services.mailboxId()) return;
    await loadBody(message._id, failed.folder).catch((problem: unknown) => console.error('Failed to load message body:', problem));
  }

  return { loadingBodyIds, bodyFailures, openMessage, retryBody };
}
