// What every sync operation of one mailbox reads: its offline store and its offline settings.
import { useMailboxSettings, type OfflineSettings } from '@/data/mailbox-settings';
import { resolveOfflineMode, useOfflineStore, type OfflineMode, type OfflineStore } from '@/data/offline';

export interface SyncContext {
  mailboxId: string;
  store: OfflineStore;
  offlineSettings(): OfflineSettings | undefined;
  mode(): OfflineMode;
  /** The mode keeps mail on this device and the device can keep it. */
  usesCache(): boolean;
}

export function createSyncContext(mailboxId: string, settingsId: string | undefined): SyncContext {
  const store = useOfflineStore(mailboxId);
  // Read at every call: the offline panel may change the mode at any time.
  const offlineSettings = () => useMailboxSettings(settingsId).settings.value.offline;
  const mode = () => resolveOfflineMode(offlineSettings());
  return { mailboxId, store, offlineSettings, mode, usesCache: () => mode() !== 'online-only' && store.available };
}

export function warn(what: string, ...details: unknown[]): void {
  console.warn(`[mail/sync] ${what}`, ...details);
}
