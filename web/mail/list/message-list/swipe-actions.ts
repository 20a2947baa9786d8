// What each swipe side does in a folder, and how it looks.
import type { Translate } from '@/i18n/format';
import type { SwipeAction } from '@/mail/list/triage';

export type SwipeActionName = 'archive' | 'delete' | 'read' | 'unread' | 'restore' | 'not-spam' | 'snooze' | 'label';

const KNOWN = new Set<string>(['archive', 'delete', 'read', 'unread', 'restore', 'not-spam', 'snooze', 'label']);

export function swipeActionLook(action: string, activeFolder: string, t: Translate): SwipeAction | null {
  switch (action) {
    case 'archive':
      return { icon: 'archive', label: t('list.archive'), color: 'bg-green-500' };
    case 'delete':
      return {
        icon: 'trash',
        label: activeFolder === 'trash' || activeFolder === 'spam' ? t('list.swipeDeleteForever') : t('list.swipeTrash'),
        color: 'bg-red-500',
      };
    case 'read':
      return { icon: 'mail-open', label: t('list.swipeRead'), color: 'bg-blue-500' };
    case 'unread':
      return { icon: 'mail-unread', label: t('list.swipeUnread'), color: 'bg-blue-500' };
    case 'restore':
      return { icon: 'restore', label: t('list.restore'), color: 'bg-emerald-500' };
    case 'not-spam':
      return { icon: 'shield-check', label: t('list.notSpam'), color: 'bg-emerald-500' };
    case 'snooze':
      return { icon: 'snooze', label: t('list.snooze'), color: 'bg-amber-500' };
    case 'label':
      return { icon: 'label', label: t('list.label'), color: 'bg-purple-500' };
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
