// Opening an inbox message from outside the workspace (a new-mail notification): the address
// and the workspace switch to the inbox, which reloads, and the message opens as soon as the
// inbox list holds it.
import { watch, type WatchStopHandle } from 'vue';
import type { MailMessage } from '@/data/offline';

export interface InboxOpeningServices {
  /** The layout's view, read afresh each time; null before it exists. */
  view(): { activeFolder: string; messages: MailMessage[] } | null;
  replaceQuery(query: Record<string, string>): void;
  loadSelectedFolder(slug: string): void;
  openMessage(id: string): void | Promise<void>;
}

export function useInboxOpening(services: InboxOpeningServices) {
  let pending: WatchStopHandle | null = null;

  function cancel(): void {
    pending?.();
    pending = null;
  }

  function openInboxMessage(id: string): void {
    const view = services.view();
    if (!view || !id) return;
    cancel();
    services.replaceQuery({ folder: 'inbox', msg: id });
    view.activeFolder = 'inbox';
    services.loadSelectedFolder('inbox');
    let stop: WatchStopHandle | null = null;
    let done = false;
    stop = watch(
      () => {
        const current = services.view();
        return current?.activeFolder === 'inbox' ? current.messages : null;
      },
      (list, previous) => {
        if (done) return;
        // The user went elsewhere before the inbox arrived: the click is spent.
        if (list === null && previous !== undefined) {
          done = true;
          cancel();
          return;
        }
        if (!list?.some((message) => message._id === id)) return;
        done = true;
        cancel();
        void services.openMessage(id);
      },
      { immediate: true },
    );
    if (done) stop();
    else pending = stop;
  }

  return { openInboxMessage, cancel };
}
