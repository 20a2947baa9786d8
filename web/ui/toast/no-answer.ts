// A change whose answer never came (the connection dropped, the reply timed out): the service may
// have made it, so the screen claims neither success nor failure. The request layer has the page
// reload what it shows, and the toast says so.
import { t } from '@/i18n';
import { ApiError } from '@/api/errors';
import { failureText } from './failure-text';

export interface FailureToasts {
  toastError(title: string, message?: string): void;
  toastWarning(title: string, message?: string): void;
}

/** The request layer's word that no answer of the service's own came back. */
export function answeredNothing(failure: unknown): boolean {
  return failure instanceof ApiError && failure.outcome === 'unknown';
}

/** Tells a failed change: the service's reason under the action's title, or that no answer came. */
export function reportFailure(toasts: FailureToasts, title: string, failure: unknown, fallback?: string): void {
  if (answeredNothing(failure)) toasts.toastWarning(t('request.noAnswer'), t('request.noAnswerHint'));
  else toasts.toastError(title, failureText(failure, fallback));
}

/** The failure toasts of a screen's toast service. */
export function failureToasts(toast: { error(title: string, message?: string): unknown; warning(title: string, message?: string): unknown }): FailureToasts {
  return { toastError: (title, message) => void toast.error(title, message), toastWarning: (title, message) => void toast.warning(title, message) };
}

/**
 * A form's own failure line: the service's reason, or that no answer came (the change may be
 * made). A lost answer is told as a notice too: the page is made anew to show the service's
 * state, and the form's line goes with it.
 */
export function failureLine(toasts: FailureToasts, failure: unknown, fallback: string): string {
  if (!answeredNothing(failure)) return failureText(failure, fallback);
  toasts.toastWarning(t('request.noAnswer'), t('request.noAnswerHint'));
  return t('request.noAnswer');
}
