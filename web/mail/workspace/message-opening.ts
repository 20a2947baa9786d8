// Opening a conversation from the list: the layout shows it at once, unread messages are marked
// read at the service, and bodies not yet in memory come from the offline copy or the service.
import { ref } from 'vue';
import type { MailSync } from '@/data/sync';
import { serviceFolderName } from './folders';
import type { WorkspaceHandle } from './workspace-handle';

export interface OpeningServices {
  mailboxId(): string;
  sync(mailboxId: string): Pick<MailSync, 'loadBody'>;
  setReadStatus(mailboxId: string, id: string, read: boolean, folder: string): Promise<unknown>;
}

export function useMessageOpening(layout: () => WorkspaceHandle | null | undefined, services: OpeningServices) {
  const loadingBodyIds = ref(new Set<string>());

  function setLoading(id: string, loading: boolean): void {
    const next = new Set(loadingBodyIds.value);
    if (loading) next.add(id);
    else next.delete(id);
    loadingBodyIds.value = next;
  }

  async function loadBody(id: string, serviceName: string): Promise<void> {
    const mailboxId = services.mailboxId();
    const { fromCache, hydrate } = await services.sync(mailboxId).loadBody(id, serviceName);
    if (fromCache && (fromCache.html || fromCache.text)) {
      layout()?.updateMessageBody(id, fromCache.html, fromCache.text, fromCache.attachments);
      return;
    }
    setLoading(id, true);
    try {
      const body = await hydrate;
      if (body) layout()?.updateMessageBody(id, body.html, body.text, body.attachments);
    } finally {
      setLoading(id, false);
    }
  }

  async function openMessage(id: string): Promise<void> {
    const view = layout();
    const mailboxId = services.mailboxId();
    if (!view || !mailboxId) return;
    // Taken before the layout marks the conversation read in memory.
    const unreadBefore = new Set(view.messages.filter((message) => !message.isRead).map((message) => message._id));
    view.openEmail(id);
    if (view.viewingThread !== id) return;
    for (const message of view.viewingThreadMessages) {
      const serviceName = serviceFolderName(message.folder, view.customFolders);
      if (unreadBefore.has(message._id) && !message.isDraft) {
        view.adjustFolderUnread(message.folder, -1);
        services.setReadStatus(mailboxId, message._id, true, serviceName).catch((failure: unknown) => {
          console.error('Failed to mark message read:', failure);
        });
      }
      if (!message.bodyHtml && !message.bodyText) {
        loadBody(message._id, serviceName).catch((failure: unknown) => console.error('Failed to load message body:', failure));
      }
    }
  }

  return { loadingBodyIds, openMessage };
}
