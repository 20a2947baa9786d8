// What a failure says to the user: the one place that turns a caught value into a line of text.
import { t } from '@/i18n';
import { describeFailure } from './failure-description';

/** The failure's own text (see `describeFailure`); without any, "Please try again". */
export function failureText(failure: unknown, fallback: string = t('common.tryAgain')): string {
  return describeFailure(failure, fallback);
}
