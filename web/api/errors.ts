// The one failure type of every call to the mail service, and the JSON envelope its replies share.

export interface ApiEnvelope<T = unknown> {
  success: boolean;
  data?: T;
  message?: string;
  error?: { message?: string; details?: Record<string, unknown> };
}

/**
 * What a failed call says about the service: it answered no ("refused", with its reason), or
 * no answer of its own came (a time-out, a dropped connection, a garbled reply) and it may or
 * may not have acted ("unknown"). A call that returns was done.
 */
export type FailedOutcome = 'refused' | 'unknown';

export class ApiError extends Error {
  override name = 'ApiError';
  statusCode?: number;
  details?: Record<string, unknown>;
  outcome: FailedOutcome = 'refused';
  /** The whole parsed reply; only the confidential-message fetch sets it. */
  data?: unknown;

  constructor(message: string, statusCode?: number, details?: Record<string, unknown>) {
    super(message);
    this.statusCode = statusCode;
    this.details = details;
  }
}

export class ValidationError extends ApiError {
  override name = 'ValidationError';
  validationErrors: Record<string, unknown>;

  constructor(message: string, validationErrors: Record<string, unknown> = {}) {
    super(message, 400);
    this.validationErrors = validationErrors;
  }
}

/** The outcome of a failed call; a failure that is not the service's own answer is not known. */
export function failedOutcome(failure: unknown): FailedOutcome {
  return failure instanceof ApiError ? failure.outcome : 'unknown';
}
