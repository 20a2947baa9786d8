// Cache-first folder and body loading, prefetch, eviction and the archive write-through.
export {
  ATTACHMENT_PREFETCH_WORKERS,
  BODY_PREFETCH_WORKERS,
  DAY_MS,
  DEFAULT_PAGE_SIZE,
  EVICTION_FOLDERS,
  useMailSync,
  type AttachmentDownload,
  type AttachmentMeta,
  type FolderResult,
  type LoadFolderOptions,
  type MailSync,
  type MessageBody,
} from './mail-sync';
export { registerMailArchive, type ArchiveBody, type MailArchiveOpener, type MailArchiveTarget } from './archive-hook';
