// The service names a message by its file name, and a change of its read state renames it. The
// new name must reach everything that holds the old one: the page's stored folder lists, the
// layout (its lists, the open conversation, the reply, the selection, and through the open
// conversation the address), the bodies being fetched, and the offline copy with its body and
// files. Requests still on their way answer for the old name; `live` gives the name to use.
import type { Ref } from 'vue';
import { RenamedIds, type MailMessage, type OfflineStore } from '@/data/offline';

export interface RenameHolders {
  folderLists: ReadonlyMap<string, MailMessage[]>;
  layout(): { renameMessage(oldId: string, newId: string): void; findMessage?(id: string): unknown } | null | undefined;
  loadingBodyIds(): Ref<Set<string>> | undefined;
  offline(): Pick<OfflineStore, 'renameMessage'> | undefined;
}

export interface RenameCarrier {
  /** Carries a rename everywhere; `patch` is written into the offline record with it. */
  carry(oldId: string, newId: string, patch?: Partial<MailMessage>): void;
  /**
   * The name a message goes by now, for a reply that names it as it was asked for. A name the
   * layout shows is live, also one renamed here before: another device renamed it back.
   */
  live(id: string): string;
}

export function createRenameCarrier(holders: RenameHolders): RenameCarrier {
  const renamed = new RenamedIds();

  function carry(oldId: string, newId: string, patch: Partial<MailMessage> = {}): void {
    if (!oldId || !newId || oldId === newId) return;
    renamed.record(oldId, newId);
    for (const list of holders.folderLists.values()) {
      for (const message of list) if (message._id === oldId) message._id = newId;
    }
    holders.layout()?.renameMessage(oldId, newId);
    const loading = holders.loadingBodyIds();
    if (loading?.value.has(oldId)) {
      const next = new Set(loading.value);
      next.delete(oldId);
      next.add(newId);
      loading.value = next;
    }
    holders
      .offline()
      ?.renameMessage(oldId, newId, patch)
      .catch((failure: unknown) => console.warn('[mail/sync] cache rename failed:', failure));
  }

  function live(id: string): string {
    if (holders.layout()?.findMessage?.(id) !== undefined) {
      renamed.seenLive([id], renamed.mark());
      return id;
    }
    return renamed.live(id);
  }

  return { carry, live };
}
