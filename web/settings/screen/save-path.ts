// The screen's answer to a section's save: the store merges and sends the patch, the user hears
// the outcome once, and a failure is passed on to whoever raised the save.
import type { MailboxSettingsPatch, MailboxSettingsStore } from '@/data/mailbox-settings';
import { t } from '@/i18n';
import { reportFailure } from '@/ui/toast/no-answer';

export interface SaveReports {
  success(title: string): void;
  error(title: string, message?: string): void;
  /** A save whose answer never came: neither saved nor failed. */
  warning(title: string, message?: string): void;
}

export function createSavePath(store: Pick<MailboxSettingsStore, 'save'>, reports: SaveReports) {
  return async function saveSection(patch: MailboxSettingsPatch): Promise<void> {
    try {
      await store.save(patch);
    } catch (failure) {
      reportFailure({ toastError: reports.error, toastWarning: reports.warning }, t('settings.saveFailed'), failure, '');
      throw failure;
    }
    reports.success(t('settings.settingsSaved'));
  };
}
