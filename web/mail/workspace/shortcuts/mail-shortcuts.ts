// Single-key shortcuts of the workspace: a "g" chord to jump to folders and one key per action.
// Keys typed into fields, editors or anything marked `data-kbd-disabled` are never taken.
import { onBeforeUnmount, onMounted } from 'vue';

export const shortcutPrefixTimeoutMs = 1200;

export const goToFolderKeys: Readonly<Record<string, string>> = { i: 'inbox', s: 'starred', t: 'sent', d: 'drafts', a: 'archive' };

/** The actions the page answers through window events. */
export const shortcutEventActions = [
  'archive', 'delete', 'spam', 'reply', 'reply-all', 'forward', 'prev', 'next', 'open', 'select',
  'star', 'mark-read', 'mark-unread', 'undo', 'mute', 'snooze', 'label', 'important', 'not-important',
] as const;
export type ShortcutEventAction = (typeof shortcutEventActions)[number];

export const shortcutEventName = (action: ShortcutEventAction) => `velmora:shortcut:${action}`;

type Action = () => void;

export interface MailShortcutOptions {
  isEnabled(): boolean;
  compose?: Action;
  focusSearch?: Action;
  openHelp?: Action;
  goToFolder?: (slug: string) => void;
  archive?: Action;
  delete?: Action;
  spam?: Action;
  reply?: Action;
  replyAll?: Action;
  forward?: Action;
  prev?: Action;
  next?: Action;
  open?: Action;
  select?: Action;
  cycleStar?: Action;
  markRead?: Action;
  markUnread?: Action;
  undo?: Action;
  mute?: Action;
  openSnooze?: Action;
  openLabelPicker?: Action;
  openMoveTo?: Action;
  toggleImportant?: (direction: 1 | -1) => void;
}

/** Fields, editors and anything inside an element marked `data-kbd-disabled`. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== 'function') return false;
  const element = target as HTMLElement;
  if (element.closest('[data-kbd-disabled]')) return true;
  if (['INPUT', 'TEXTAREA', 'SELECT'].includes(element.tagName)) return true;
  return element.isContentEditable === true || element.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

/** Surfaces that keep the keys for themselves while the focus is inside them. */
const KEY_OWNERS = '[role="dialog"], [role="alertdialog"], [role="menu"], [role="listbox"], [role="tooltip"]';
/** Controls that answer Enter themselves. */
const ENTER_CONTROLS = 'button, a[href], area[href], summary, [role="button"], [role="link"], [role="menuitem"], [role="option"], [role="tab"], [role="checkbox"], [role="switch"]';

/**
 * A dialog, menu, picker, wizard or editor holds the keys: the focus is inside one, or a modal
 * dialog is open (a key pressed then must not act on the list hidden behind it).
 */
export function isKeyHeldElsewhere(target: EventTarget | null): boolean {
  const element = target && typeof (target as Element).closest === 'function' ? (target as Element) : null;
  if (element?.closest(KEY_OWNERS)) return true;
  const page = element?.ownerDocument ?? (typeof document === 'undefined' ? null : document);
  return page?.querySelector('[aria-modal="true"]') != null;
}

function isEnterOnControl(event: Pick<KeyboardEvent, 'key' | 'target'>): boolean {
  const element = event.target as Element | null;
  return event.key === 'Enter' && typeof element?.closest === 'function' && element.closest(ENTER_CONTROLS) !== null;
}

type Binding = { shift?: true; run: (options: MailShortcutOptions) => void };

const call = (name: keyof Omit<MailShortcutOptions, 'isEnabled' | 'goToFolder' | 'toggleImportant'>): Binding => ({
  run: (options) => (options[name] as Action | undefined)?.(),
});
const important = (direction: 1 | -1): Binding => ({ run: (options) => options.toggleImportant?.(direction) });

/**
 * The single keys, by the key's value (letter case counts). Only keys the workspace acts on are
 * bound: a key without an action keeps its default and is not listed in the help.
 */
export const shortcutKeyMap: Readonly<Record<string, Binding>> = {
  c: call('compose'),
  '/': call('focusSearch'),
  '?': { shift: true, ...call('openHelp') },
  k: call('prev'),
  j: call('next'),
  o: call('open'),
  Enter: call('open'),
  '+': important(1),
  '=': important(1),
  '-': important(-1),
  _: important(-1),
  I: { shift: true, ...call('markRead') },
  U: { shift: true, ...call('markUnread') },
  e: call('archive'),
  '#': call('delete'),
  '!': call('spam'),
  r: call('reply'),
  a: call('replyAll'),
  f: call('forward'),
  s: call('cycleStar'),
};

type KeyLike = Pick<KeyboardEvent, 'key' | 'shiftKey' | 'ctrlKey' | 'metaKey' | 'altKey' | 'target' | 'preventDefault'>;

/** The key handler with its pending "g"; `dispose` drops a pending chord and its timer. */
export function createShortcutHandler(options: MailShortcutOptions) {
  let pendingG = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  function endChord(): void {
    pendingG = false;
    clearTimeout(timer);
    timer = undefined;
  }

  function handle(event: KeyLike): void {
    if (event.metaKey || event.ctrlKey || event.altKey || isTypingTarget(event.target)) return;
    if (isKeyHeldElsewhere(event.target) || isEnterOnControl(event)) return;
    if (!options.isEnabled()) {
      if (event.shiftKey && event.key === '?' && options.openHelp) {
        event.preventDefault();
        options.openHelp();
      }
      return;
    }
    if (pendingG) {
      endChord();
      const slug = goToFolderKeys[event.key.toLowerCase()];
      if (slug) {
        event.preventDefault();
        options.goToFolder?.(slug);
      }
      return;
    }
    if (event.key === 'g') {
      pendingG = true;
      clearTimeout(timer);
      timer = setTimeout(endChord, shortcutPrefixTimeoutMs);
      return;
    }
    const binding = Object.hasOwn(shortcutKeyMap, event.key) ? shortcutKeyMap[event.key] : undefined;
    if (!binding || (binding.shift && !event.shiftKey)) return;
    event.preventDefault();
    binding.run(options);
  }

  return { handle, dispose: endChord };
}

/** Installs the key listener on the window for the calling component's lifetime. */
export function useMailShortcuts(options: MailShortcutOptions): void {
  const handler = createShortcutHandler(options);
  const listener = (event: KeyboardEvent) => handler.handle(event);
  onMounted(() => window.addEventListener('keydown', listener));
  onBeforeUnmount(() => {
    window.removeEventListener('keydown', listener);
    handler.dispose();
  });
}

/** The window event for an action, as the layout sends it. */
export function dispatchShortcut(action: ShortcutEventAction, target: EventTarget = window): void {
  target.dispatchEvent(new CustomEvent(shortcutEventName(action)));
}
