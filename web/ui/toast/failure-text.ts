// The second line of a failure toast: the failure's own message, else a catalogue text.
import { t } from '@/i18n';

export function failureText(failure: unknown, fallback: string = t('common.tryAgain')): string {
  return failure instanceof Error && failure.message ? failure.message : fallback;
}
