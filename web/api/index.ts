// The web client's way to the mail service.
export { ApiError, ValidationError, type ApiEnvelope } from './errors';
export { getApiOrigin } from './origin';
export { TokenManager, type AuthUser } from './token-manager';
export {
  HttpClient,
  REPLY_HEAD_TIMEOUT_MS,
  WAKEUP_EVENT,
  type RequestBody,
  type RequestOptions,
} from './http-client';
export { BaseApiService, buildQueryParams, type QueryValue } from './base-api-service';
export { MAIL_ENDPOINTS, type MailEndpoint, type MailEndpointName } from './mail-endpoints';
export { MailApiService, mailApi } from './mail-api-service';
export { CreateKey, IDEMPOTENCY_HEADER, derivedRequestKey, newRequestKey } from './create-key';
export {
  TransferCancelled,
  saveBlobAsDownload,
  type DownloadSink,
  type MboxDownloadOptions,
  type OpenDownloadSink,
  type ShellDownload,
  type ShellDownloadRequest,
} from './mail-transfers';
export type * from './mail-types';
