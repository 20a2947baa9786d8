// How an action on messages tells the user what the service did: success only when every request
// went through, "<done> of <total>" when part of them did, and the service's own reason when none
// did. The texts come from the action's part of the catalogue: partial, rest and failed.
import { answeredNothing, reportFailure, type FailureToasts } from '@/ui/toast/no-answer';

export interface BatchReportServices extends FailureToasts {
  t(key: string, params?: Record<string, unknown>): string;
}

export interface BatchCounts {
  done: number;
  total: number;
  /** The first refusal; its message is the reason shown when nothing went through. */
  firstError: unknown;
}

export type BatchResult = 'done' | 'partial' | 'failed';

export function batchResult({ done, total }: Pick<BatchCounts, 'done' | 'total'>): BatchResult {
  if (done >= total) return 'done';
  return done > 0 ? 'partial' : 'failed';
}

/**
 * Shows the outcome. `textKey` names the action under `mailActions.partial|rest|failed`;
 * `success` shows the action's own success toast (with its undo, where it has one).
 */
export function reportBatch(services: BatchReportServices, textKey: string, counts: BatchCounts, success: () => void): BatchResult {
  const result = batchResult(counts);
  const { done, total } = counts;
  if (result === 'done') success();
  // Without an answer the rest may have been done as well: no count can be told.
  else if (answeredNothing(counts.firstError)) reportFailure(services, '', counts.firstError);
  else if (result === 'partial') services.toastError(services.t(`mailActions.partial.${textKey}`, { done, total }), services.t(`mailActions.rest.${textKey}`, { count: total - done }));
  else reportFailure(services, services.t(`mailActions.failed.${textKey}`), counts.firstError);
  return result;
}
