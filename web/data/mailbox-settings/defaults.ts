import type { MailboxSettingsDefaults, OfflineSettings } from './types';

/** Fields of the record that stay on this device and are never sent to the service. */
export const LOCAL_ONLY_KEYS = ['offline'] as const;

export const SETTINGS_CACHE_PREFIX = 'webmail_user_settings_v2:';

export function settingsCacheKey(mailboxId: string): string {
  return SETTINGS_CACHE_PREFIX + mailboxId;
}

/** A fresh copy of the defaults each time: callers may change nested objects and lists. */
export function createDefaultSettings(): MailboxSettingsDefaults {
  return {
    language: 'en',
    pageSize: 50,
    undoSendSeconds: 10,
    defaultReplyBehavior: 'reply',
    hoverActionsEnabled: true,
    sendAndArchiveEnabled: false,
    defaultTextStyle: { font: 'sans-serif', size: 'normal', color: '#000000' },
    imagesMode: 'ask',
    conversationView: true,
    desktopNotifications: 'off',
    starsInUse: ['yellow-star'],
    keyboardShortcutsEnabled: false,
    buttonLabels: 'icons',
    contactAutoCreate: 'auto',
    personalLevelIndicatorsEnabled: false,
    snippetsEnabled: true,
    signatures: [],
    templates: [],
    inboxType: 'default',
    readingPane: 'none',
    density: 'default',
    categoriesEnabled: ['primary'],
    importanceMarkersEnabled: false,
    filteredMailOverride: 'respect',
    autoAdvance: 'threadlist',
    templatesEnabled: false,
    customKeyboardShortcutsEnabled: false,
    unreadMessageIcon: false,
    legacyMultipleInboxes: false,
    legacyPreviewPane: false,
    forwarding: { enabled: false, address: '', disposition: 'keep' },
    imap: { enabled: true, autoExpunge: true, deletedDisposition: 'archive', folderSizeLimit: 1000 },
  };
}

/** Where the desktop app starts a mailbox that has no cached offline choice yet. */
export function desktopOfflineStart(): OfflineSettings {
  return { enabled: true, syncDays: 30, downloadAttachments: false };
}
