// The offline panel's rules: the records each control stores, the sync window shown, and the
// browser-storage texts.
import type { ArchiveSettings, OfflineSettings } from '@/data/mailbox-settings';
import { resolveOfflineMode } from '@/data/offline';
import { formatFixed, formatSize, type Translate } from '@/i18n/format';

export type SyncWindowChoice = 7 | 30 | 90 | 'all';

export const SYNC_WINDOW_OPTIONS: { value: SyncWindowChoice; labelKey: string }[] = [
  { value: 7, labelKey: 'offlinePanel.syncLast7' },
  { value: 30, labelKey: 'offlinePanel.syncLast30' },
  { value: 90, labelKey: 'offlinePanel.syncLast90' },
  { value: 'all', labelKey: 'offlinePanel.syncEverything' },
];

export type OfflinePatch = Partial<Pick<OfflineSettings, 'enabled' | 'syncDays' | 'downloadAttachments' | 'mode'>>;

/** The offline record after a control's change; every other field of it stays. */
export function nextOfflineRecord(current: OfflineSettings | undefined, patch: OfflinePatch): OfflineSettings {
  const base: Partial<OfflineSettings> = current ?? {};
  const next: OfflineSettings = {
    ...base,
    enabled: patch.enabled ?? base.enabled ?? false,
    syncDays: patch.syncDays ?? base.syncDays ?? 30,
    downloadAttachments: patch.downloadAttachments ?? base.downloadAttachments ?? false,
  };
  if (patch.mode !== undefined) next.mode = patch.mode;
  return next;
}

/** The offline record with the archive part changed. */
export function nextArchiveRecord(
  current: OfflineSettings | undefined,
  patch: Pick<ArchiveSettings, 'enabled' | 'folderPath'>,
): OfflineSettings {
  const archive = current?.archive;
  return {
    ...nextOfflineRecord(current, {}),
    archive: {
      enabled: patch.enabled ?? archive?.enabled ?? false,
      folderPath: patch.folderPath ?? archive?.folderPath ?? '',
      format: 'eml',
      mirrorFolders: archive?.mirrorFolders ?? true,
    },
  };
}

export function patchForEnabled(enabled: boolean): OfflinePatch {
  return enabled ? { enabled: true, mode: 'recent' } : { enabled: false, mode: 'online-only' };
}

export function patchForWindow(choice: SyncWindowChoice | number | string): OfflinePatch {
  if (choice === 'all') return { enabled: true, mode: 'full' };
  const days = Number(choice);
  return { syncDays: days === 7 || days === 30 || days === 90 ? days : 30, mode: 'recent' };
}

/** What the window choice shows: everything in full mode, else the stored days (30 when missing). */
export function windowChoice(offline: OfflineSettings | undefined): SyncWindowChoice {
  if (resolveOfflineMode(offline) === 'full') return 'all';
  const days = Number(offline?.syncDays);
  return days === 7 || days === 90 ? days : 30;
}

const KB = 1024;
const MB = 1_048_576;
const GB = 1_073_741_824;

export function formatStorageSize(bytes: number, t: Translate, locale: string): string {
  const size = (amount: number, unit: string) => formatSize(amount, 1, unit, locale);
  if (bytes >= GB) return size(bytes / GB, 'GB');
  if (bytes >= MB) return size(bytes / MB, 'MB');
  if (bytes >= KB) return size(bytes / KB, 'KB');
  return t('offlinePanel.bytes', { count: formatFixed(bytes, 0, locale) });
}

/** The warning shown once the cache uses 80 % of the browser's storage or more. */
export function storageWarning(usedBytes: number, quotaBytes: number | undefined, t: Translate): string | null {
  if (!quotaBytes || quotaBytes <= 0) return null;
  const share = Math.round((usedBytes / quotaBytes) * 100);
  if (share < 80) return null;
  return t('offlinePanel.storageWarning', { share });
}
