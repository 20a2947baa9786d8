// A setting changed outside the settings screen (the command palette, the first-run wizard): the
// store shows it at once and puts the old value back when the service refuses it, and the user
// is told why it went back.
import type { MailboxSettingsPatch, MailboxSettingsStore } from '@/data/mailbox-settings';
import { t } from '@/i18n';
import { failureText } from '@/ui/toast/failure-text';

export function changeSetting(
  store: Pick<MailboxSettingsStore, 'update'>,
  patch: MailboxSettingsPatch,
  reportRefusal: (title: string, reason: string) => void,
): Promise<void> {
  return store.update(patch).catch((failure: unknown) => reportRefusal(t('settings.saveFailed'), failureText(failure, '')));
}
