// Cache-first folder and body loading, prefetch, eviction and the archive write-through.
export { useMailSync } from './mail-sync';
export { DEFAULT_PAGE_SIZE } from './folders';
export { BODY_PREFETCH_WORKERS } from './bodies';
export { ATTACHMENT_PREFETCH_WORKERS } from './attachments';
export { DAY_MS, EVICTION_FOLDERS } from './eviction';
export type {
  AttachmentDownload,
  AttachmentMeta,
  FolderFailure,
  FolderOutcome,
  FolderResult,
  LoadFolderOptions,
  MailSync,
  MessageBody,
} from './types';
export { isFolderFailure } from './types';
export { registerMailArchive, type ArchiveBody, type MailArchiveOpener, type MailArchiveTarget } from './archive-hook';
