// The mail page's answers to the shortcut events and its Ctrl/Cmd+K palette chord. Actions on
// an open conversation come first; otherwise they act on the selection.
import { onBeforeUnmount, onMounted } from 'vue';
import type { MailMessage } from '@/data/offline';
import type { MailThread } from '../grouping';
import { isPaletteChord } from './command-palette';
import { shortcutEventName, type ShortcutEventAction } from './mail-shortcuts';

export interface ShortcutView {
  viewingThread: string | null;
  /** An open tool (calendar, contacts, settings, …) covers the list when no conversation is open. */
  activeTool?: string;
  viewingThreadMessages: MailMessage[];
  selectedMessages: string[];
  threadedMessages: MailThread[];
  setSelection(ids: readonly string[]): void;
}

export interface ShortcutActions {
  archiveOpenThread(): Promise<void>;
  deleteOpenThread(): Promise<void>;
  spamOpenThread(): Promise<void>;
  runBulkAction(action: string, ids: readonly string[]): Promise<void>;
  openMessage(id: string): void;
  applyLabel(id: string, slug: string): Promise<void>;
  removeLabel(id: string, slug: string): Promise<void>;
  /** The selection as the message ids of its whole conversations. */
  selectionMessageIds(): string[];
  /** Stars or unstars the rows' whole conversations. */
  starRows(rowIds: readonly string[]): Promise<void>;
  togglePalette(): void;
  /** Reply, reply all and forward on the oldest message of the open conversation, when a composer is there to take them. */
  startReply?(message: MailMessage, mode: 'reply' | 'reply-all' | 'forward'): void;
}

const IMPORTANT = 'important';

export function createShortcutResponders(view: () => ShortcutView | null | undefined, actions: ShortcutActions) {
  // The selection counts only while the list is on screen: behind a tool it is out of sight.
  const selected = () => {
    const current = view();
    if (!current || (current.activeTool && !current.viewingThread)) return [];
    return current.selectedMessages;
  };
  const hasOpen = () => Boolean(view()?.viewingThread);

  const onOpenOrSelection = (openAction: () => Promise<void>, bulk: string) => () => {
    if (hasOpen()) return void openAction();
    if (selected().length > 0) void actions.runBulkAction(bulk, actions.selectionMessageIds());
  };

  // The keys answer the newest message of the open conversation (oldest first), as the
  // reader's own reply bar under it does: the older ones are collapsed.
  const reply = (mode: 'reply' | 'reply-all' | 'forward') => () => {
    const newest = view()?.viewingThreadMessages.at(-1);
    if (newest && actions.startReply) actions.startReply(newest, mode);
  };

  // j and k step through the rows: with a conversation open they open the next one, otherwise
  // they move a one-row selection, which o, e, # and the rest then act on.
  const step = (direction: 1 | -1) => () => {
    const current = view();
    if (!current || (current.activeTool && !current.viewingThread)) return;
    const rows = current.threadedMessages;
    if (rows.length === 0) return;
    const openId = current.viewingThread;
    const at = openId
      ? rows.findIndex((row) => row.messages.some((message) => message._id === openId))
      : rows.findIndex((row) => row.latest._id === current.selectedMessages[0]);
    const target = rows[at === -1 ? 0 : Math.min(rows.length - 1, Math.max(0, at + direction))];
    if (openId) {
      if (at !== -1 && target.latest._id !== rows[at].latest._id) actions.openMessage(target.latest._id);
    } else {
      current.setSelection([target.latest._id]);
    }
  };

  const responders: Partial<Record<ShortcutEventAction, () => void>> = {
    archive: onOpenOrSelection(() => actions.archiveOpenThread(), 'archive'),
    delete: onOpenOrSelection(() => actions.deleteOpenThread(), 'delete'),
    spam: onOpenOrSelection(() => actions.spamOpenThread(), 'spam'),
    reply: reply('reply'),
    'reply-all': reply('reply-all'),
    forward: reply('forward'),
    next: step(1),
    prev: step(-1),
    open: () => {
      const first = selected()[0];
      if (first) actions.openMessage(first);
    },
    star: () => {
      if (selected().length > 0) void actions.starRows([...selected()]);
    },
    'mark-read': () => {
      if (selected().length > 0) void actions.runBulkAction('read', actions.selectionMessageIds());
    },
    'mark-unread': () => {
      if (selected().length > 0) void actions.runBulkAction('unread', actions.selectionMessageIds());
    },
    important: () => {
      for (const id of [...selected()]) void actions.applyLabel(id, IMPORTANT).catch(() => {});
    },
    'not-important': () => {
      for (const id of [...selected()]) void actions.removeLabel(id, IMPORTANT).catch(() => {});
    },
  };

  function onPaletteChord(event: KeyboardEvent): void {
    if (!isPaletteChord(event)) return;
    event.preventDefault();
    actions.togglePalette();
  }

  return { responders, onPaletteChord };
}

/** Adds the page's listeners while it is mounted. */
export function usePageShortcuts(view: () => ShortcutView | null | undefined, actions: ShortcutActions): void {
  const { responders, onPaletteChord } = createShortcutResponders(view, actions);
  const entries = Object.entries(responders).map(([action, run]) => [shortcutEventName(action as ShortcutEventAction), () => run?.()] as const);
  onMounted(() => {
    for (const [name, listener] of entries) window.addEventListener(name, listener);
    window.addEventListener('keydown', onPaletteChord);
  });
  onBeforeUnmount(() => {
    for (const [name, listener] of entries) window.removeEventListener(name, listener);
    window.removeEventListener('keydown', onPaletteChord);
  });
}
