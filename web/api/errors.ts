// The one failure type of every call to the mail service, and the JSON envelope its replies share.

export interface ApiEnvelope<T = unknown> {
  success: boolean;
  data?: T;
  message?: string;
  error?: { message?: string; details?: Record<string, unknown> };
}

export class ApiError extends Error {
  override name = 'ApiError';
  statusCode?: number;
  details?: Record<string, unknown>;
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
