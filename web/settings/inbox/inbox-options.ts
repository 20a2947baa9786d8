// The inbox-behaviour section's fields, in the order its snapshot writes them, its choices, and
// which permission notice stands under the notification choice.
import type { NotificationPermissionState } from '@/data/notifications';

export const INBOX_FIELDS = [
  'inboxType',
  'importanceMarkersEnabled',
  'personalLevelIndicatorsEnabled',
  'snippetsEnabled',
  'hoverActionsEnabled',
  'desktopNotifications',
] as const;

/** Shown while the record lacks the field (snippets and hover actions too, whatever the defaults). */
export const INBOX_SHOWN_WHEN_ABSENT = {
  inboxType: 'default',
  importanceMarkersEnabled: false,
  personalLevelIndicatorsEnabled: false,
  snippetsEnabled: false,
  hoverActionsEnabled: false,
  desktopNotifications: 'off',
} as const;

export const INBOX_STYLE_CHOICES = [
  { value: 'default', key: 'inboxBehavior.styleDefault' },
  { value: 'important-first', key: 'inboxBehavior.styleImportant' },
  { value: 'unread-first', key: 'inboxBehavior.styleUnread' },
  { value: 'starred-first', key: 'inboxBehavior.styleStarred' },
  { value: 'priority', key: 'inboxBehavior.stylePriority' },
  { value: 'multiple', key: 'inboxBehavior.styleMultiple' },
] as const;

export const INBOX_TOGGLES = [
  { field: 'importanceMarkersEnabled', heading: 'inboxBehavior.importance', label: 'inboxBehavior.importanceToggle' },
  { field: 'personalLevelIndicatorsEnabled', heading: 'inboxBehavior.pli', label: 'inboxBehavior.pliToggle' },
  { field: 'snippetsEnabled', heading: 'inboxBehavior.snippets', label: 'inboxBehavior.snippetsToggle' },
  { field: 'hoverActionsEnabled', heading: 'inboxBehavior.hoverActions', label: 'inboxBehavior.hoverActionsToggle' },
] as const;

export const NOTIFICATION_CHOICES = [
  { value: 'off', key: 'inboxBehavior.notificationsOff' },
  { value: 'new', key: 'inboxBehavior.notificationsNew' },
  { value: 'important', key: 'inboxBehavior.notificationsImportant' },
] as const;

export type PermissionNotice =
  | { kind: 'none' }
  | { kind: 'enabled' }
  | { kind: 'warning'; title: string; body: string; action: 'recheck' | 'allow' | null };

/** The notice under the notification choice: nothing while notifications are off. */
export function permissionNotice(mode: string, permission: NotificationPermissionState): PermissionNotice {
  if (mode === 'off') return { kind: 'none' };
  if (permission === 'granted') return { kind: 'enabled' };
  if (permission === 'denied') {
    return { kind: 'warning', title: 'inboxBehavior.permBlockedTitle', body: 'inboxBehavior.permBlockedBody', action: 'recheck' };
  }
  if (permission === 'unsupported') {
    return { kind: 'warning', title: 'inboxBehavior.permUnsupportedTitle', body: 'inboxBehavior.permUnsupportedBody', action: null };
  }
  return { kind: 'warning', title: 'inboxBehavior.permDefaultTitle', body: 'inboxBehavior.permDefaultBody', action: 'allow' };
}
