// The layout's keys: composing, search, help and folder jumps stay in the layout; every other
// action goes to the page as its window event.
import { dispatchShortcut, useMailShortcuts } from './mail-shortcuts';

export interface LayoutKeyTargets {
  isEnabled(): boolean;
  compose(): void;
  openHelp(): void;
  goToFolder(slug: string): void;
}

/** Focuses the first search field on the page, a visible one when there is one. */
export function focusSearchField(root: ParentNode = document): void {
  // Marked rather than found by placeholder, which follows the language.
  const fields = Array.from(root.querySelectorAll<HTMLInputElement>('input[data-search-field]'));
  (fields.find((field) => field.offsetParent !== null) ?? fields[0])?.focus();
}

export function useLayoutShortcuts(targets: LayoutKeyTargets): void {
  useMailShortcuts({
    ...targets,
    focusSearch: () => focusSearchField(),
    archive: () => dispatchShortcut('archive'),
    delete: () => dispatchShortcut('delete'),
    spam: () => dispatchShortcut('spam'),
    reply: () => dispatchShortcut('reply'),
    replyAll: () => dispatchShortcut('reply-all'),
    forward: () => dispatchShortcut('forward'),
    prev: () => dispatchShortcut('prev'),
    next: () => dispatchShortcut('next'),
    open: () => dispatchShortcut('open'),
    cycleStar: () => dispatchShortcut('star'),
    markRead: () => dispatchShortcut('mark-read'),
    markUnread: () => dispatchShortcut('mark-unread'),
    toggleImportant: (direction) => dispatchShortcut(direction > 0 ? 'important' : 'not-important'),
  });
}
