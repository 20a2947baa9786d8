// What the sync layer answers its callers.
import type { MailAttachment, MailMessage } from '@/data/offline';

export type ApiRecord = Record<string, unknown>;

export interface MessageBody {
  html: string;
  text: string;
  attachments: MailAttachment[];
  /** The message's file name as the service answered it; opening an unread message may rename it. */
  filename?: string;
}

export interface FolderResult {
  /** In the service's order. */
  messages: MailMessage[];
  total: number;
}

/** A folder page the service did not give: the failure as the request layer raised it, for its reason. */
export interface FolderFailure {
  failure: unknown;
}

export type FolderOutcome = FolderResult | FolderFailure;

export function isFolderFailure(outcome: FolderOutcome): outcome is FolderFailure {
  return 'failure' in outcome;
}

export interface LoadFolderOptions {
  page?: number;
  perPage?: number;
  mapApiMessage?: (apiMessage: ApiRecord) => MailMessage;
}

export interface AttachmentMeta {
  messageId?: string;
  filename?: string;
  contentType?: string;
  size?: number;
}

export interface AttachmentDownload {
  blob: Blob;
  contentType: string;
  fromCache: boolean;
}

export interface MailSync {
  loadFolder(cacheFolder: string, apiFolder: string, options?: LoadFolderOptions): Promise<{
    fromCache: MailMessage[];
    hydrate: Promise<FolderOutcome>;
  }>;
  loadBody(id: string, apiFolder?: string): Promise<{
    fromCache: MessageBody | undefined;
    hydrate: Promise<MessageBody | undefined>;
    /** Why the service gave no body, once `hydrate` has answered without one. */
    failure(): unknown;
  }>;
  prefetchBodies(ids: readonly string[], apiFolder?: string): Promise<void>;
  downloadAttachment(blobId: string, meta?: AttachmentMeta): Promise<AttachmentDownload>;
  evictOldMessages(days: number): Promise<number>;
}
