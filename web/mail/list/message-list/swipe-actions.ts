// What each swipe side does in a folder, and how it looks.
import type { SwipeAction } from '@/mail/list/triage';

export type SwipeActionName = 'archive' | 'delete' | 'read' | 'unread' | 'restore' | 'not-spam' | 'snooze' | 'label';

const KNOWN = new Set<string>(['archive', 'delete', 'read', 'unread', 'restore', 'not-spam', 'snooze', 'label']);

export function swipeActionLook(action: string, activeFolder: string): SwipeAction | null {
  switch (action) {
    case 'archive':
      return { icon: 'archive', label: 'Archive', color: 'bg-green-500' };
    case 'delete':
      return {
        icon: 'trash',
        label: activeFolder === 'trash' || activeFolder === 'spam' ? 'Delete forever' : 'Trash',
        color: 'bg-red-500',
      };
    case 'read':
      return { icon: 'mail-open', label: 'Mark read', color: 'bg-blue-500' };
    case 'unread':
      return { icon: 'mail-unread', label: 'Mark unread', color: 'bg-blue-500' };
    case 'restore':
      return { icon: 'restore', label: 'Restore', color: 'bg-emerald-500' };
    case 'not-spam':
      return { icon: 'shield-check', label: 'Not spam', color: 'bg-emerald-500' };
    case 'snooze':
      return { icon: 'snooze', label: 'Snooze', color: 'bg-amber-500' };
    case 'label':
      return { icon: 'label', label: 'Label', color: 'bg-purple-500' };
    default:
      return null;
  }
}

function settingAction(value: unknown, fallback: SwipeActionName): SwipeActionName | null {
  if (value === undefined || value === null || value === '') return fallback;
  return typeof value === 'string' && KNOWN.has(value) ? (value as SwipeActionName) : null;
}

/** The action of each side in this folder; null where the side does nothing. */
export function swipeSides(
  activeFolder: string,
  settings: { swipeLeft?: unknown; swipeRight?: unknown },
): { left: SwipeActionName | null; right: SwipeActionName | null } {
  const left = activeFolder === 'trash' || activeFolder === 'spam' ? 'delete' : settingAction(settings.swipeLeft, 'delete');
  const right =
    activeFolder === 'trash'
      ? 'restore'
      : activeFolder === 'spam'
        ? 'not-spam'
        : settingAction(settings.swipeRight, 'unread');
  return { left, right };
}
