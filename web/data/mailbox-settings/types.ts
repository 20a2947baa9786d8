// The per-mailbox settings record: what the service keeps for a mailbox, overlaid on the
// client's defaults, plus the device-local `offline` part that never leaves this device.

/** One named signature of the mailbox (edited by the signatures section). */
export interface MailSignature {
  id: string;
  name: string;
  html: string;
  isDefaultNew: boolean;
  isDefaultReply: boolean;
  insertBeforeQuote: boolean;
}

/** One saved message template (from the service or the settings record). */
export interface MailTemplate {
  id: string;
  name: string;
  subject: string;
  html: string;
}

export type OfflineMode = 'recent' | 'online-only' | 'full';
export type OfflineSyncDays = 7 | 30 | 90;

export interface ArchiveSettings {
  enabled?: boolean;
  folderPath?: string;
  format?: 'eml';
  mirrorFolders?: boolean;
}

/** Device-local: kept in the settings cache, never sent to the service. */
export interface OfflineSettings {
  enabled: boolean;
  /** Absent: worked out from `enabled`. */
  mode?: OfflineMode;
  /** Age limit in mode "recent"; any other value counts as 30. */
  syncDays: OfflineSyncDays | number;
  downloadAttachments: boolean;
  archive?: ArchiveSettings;
}

export interface DefaultTextStyle {
  font: string;
  size: string;
  color: string;
}

export interface ForwardingSettings {
  enabled: boolean;
  address: string;
  disposition: string;
}

export interface ImapSettings {
  enabled: boolean;
  autoExpunge: boolean;
  deletedDisposition: string;
  folderSizeLimit: number;
}

/** The 32 keys that always have a value. */
export interface MailboxSettingsDefaults {
  language: string;
  pageSize: number;
  undoSendSeconds: number;
  defaultReplyBehavior: string;
  hoverActionsEnabled: boolean;
  sendAndArchiveEnabled: boolean;
  defaultTextStyle: DefaultTextStyle;
  imagesMode: string;
  conversationView: boolean;
  desktopNotifications: string;
  starsInUse: string[];
  keyboardShortcutsEnabled: boolean;
  buttonLabels: string;
  contactAutoCreate: string;
  personalLevelIndicatorsEnabled: boolean;
  snippetsEnabled: boolean;
  signatures: MailSignature[];
  templates: MailTemplate[];
  inboxType: string;
  readingPane: string;
  density: string;
  categoriesEnabled: string[];
  importanceMarkersEnabled: boolean;
  filteredMailOverride: string;
  autoAdvance: string;
  templatesEnabled: boolean;
  customKeyboardShortcutsEnabled: boolean;
  unreadMessageIcon: boolean;
  legacyMultipleInboxes: boolean;
  legacyPreviewPane: boolean;
  forwarding: ForwardingSettings;
  imap: ImapSettings;
}

/**
 * The whole record. Keys the service returns that are not listed pass through unchanged;
 * `replyAllGuard`, `swipeLeft` and `swipeRight` have no default: their readers supply one.
 */
export interface MailboxSettings extends MailboxSettingsDefaults {
  mailboxId?: string;
  offline?: OfflineSettings;
  replyAllGuard?: unknown;
  swipeLeft?: unknown;
  swipeRight?: unknown;
  [key: string]: unknown;
}

/** A change handed to `save` or `update`: any subset of the record. */
export type MailboxSettingsPatch = Partial<MailboxSettings>;
