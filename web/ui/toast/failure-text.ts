// What a failure says to the user: the one place that turns a caught value into a line of text.
import { t } from '@/i18n';
import { failureMessage } from './failure-message';

/** The failure's own text (see `failureMessage`); without one, the fallback, else "try again" in the current language. */
export function failureText(failure: unknown, fallback: string = t('common.tryAgain')): string {
  return failureMessage(failure, fallback);
}
