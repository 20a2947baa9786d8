// Stars on messages: the reader's toggle on one message and the list's star on whole rows.
// The change shows at once; what the service refuses is put back and told.
import type { MailMessage } from '@/data/offline';
import { reportFailure } from '@/ui/toast/no-answer';
import { isPending, messageKey, whilePending } from '@/mail/pending';
import type { ActionServices, ActionStore } from './context';
import type { WorkspaceHandle } from '../workspace-handle';

type StarServices = Pick<ActionServices, 'mailboxId' | 'setStarred' | 'toastError' | 'toastWarning' | 't'>;

export function useStarActions(
  layout: () => WorkspaceHandle | null | undefined,
  store: Pick<ActionStore, 'folderLists'>,
  services: StarServices,
  /** Hands the active folder's stored list to the layout again. */
  showStored: () => void,
) {
  const t = services.t;

  /** Every copy of a message the page and the layout hold: stored lists, the shown list, search hits, the open conversation. */
  function copiesOf(id: string): MailMessage[] {
    const found = new Set<MailMessage>();
    for (const list of store.folderLists.values()) for (const entry of list) if (entry._id === id) found.add(entry);
    const view = layout();
    const shown = view?.findMessage(id);
    if (shown) found.add(shown);
    for (const entry of [...(view?.filteredMessages ?? []), ...(view?.viewingThreadMessages ?? [])]) if (entry._id === id) found.add(entry);
    return [...found];
  }

  function setStarLocally(id: string, starred: boolean, variant: string | undefined): void {
    for (const list of store.folderLists.values()) {
      for (const copy of list) {
        if (copy._id !== id) continue;
        copy.isStarred = starred;
        if (variant) copy.starVariant = variant;
        else delete copy.starVariant;
      }
    }
    layout()?.updateMessage(id, { isStarred: starred, starVariant: variant });
  }

  /** The reader has flipped the star on its copy already; the page follows and saves it. */
  async function toggleStarFromReader(message: Pick<MailMessage, '_id' | 'isStarred'>): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId) return;
    const starred = Boolean(message.isStarred);
    if (isPending(messageKey(message._id))) {
      // Its last change is still on its way: this press waits for that answer.
      message.isStarred = !starred;
      return;
    }
    setStarLocally(message._id, starred, undefined);
    showStored();
    try {
      await whilePending([messageKey(message._id)], () => services.setStarred(mailboxId, message._id, starred));
    } catch (failure) {
      console.error('Star toggle failed:', failure);
      message.isStarred = !starred;
      setStarLocally(message._id, !starred, undefined);
      showStored();
      reportFailure(services, t('mailActions.starFailed'), failure);
    }
  }

  /**
   * The list's star on a row: every message the row carries follows. A variant stars them all
   * and is kept on each (the row shows it, and the next click steps on from it); none unstars
   * them all. Only messages whose starred state changes reach the service, and none whose last
   * change is still on its way.
   */
  async function setStarVariant(ids: readonly string[], variant: string | null): Promise<void> {
    const mailboxId = services.mailboxId();
    if (!mailboxId) return;
    const starred = variant !== null;
    const before = new Map<string, { starred: boolean; variant?: string }>();
    for (const id of new Set(ids)) {
      if (isPending(messageKey(id))) continue;
      const copies = copiesOf(id);
      if (copies.length === 0) continue;
      before.set(id, { starred: copies.some((copy) => copy.isStarred), variant: copies.find((copy) => copy.starVariant)?.starVariant });
      setStarLocally(id, starred, variant ?? undefined);
    }
    showStored();
    let firstError: unknown;
    const changing = [...before].filter(([, was]) => was.starred !== starred);
    await whilePending(changing.map(([id]) => messageKey(id)), async () => {
      for (const [id, was] of changing) {
        try {
          await services.setStarred(mailboxId, id, starred);
        } catch (failure) {
          console.error('Star toggle failed:', failure);
          firstError ??= failure;
          setStarLocally(id, was.starred, was.variant);
        }
      }
    });
    if (firstError === undefined) return;
    showStored();
    reportFailure(services, t('mailActions.starFailed'), firstError);
  }

  return { toggleStarFromReader, setStarVariant };
}
