// The local archive: message files in a folder of the user's choice, and the backfill.
export type { ArchiveMessageBody, ArchiveMoveReport, ArchiveSaveOutcome, MailArchive } from './types';
export type { ArchiveIndex } from './index-file';
export { parseArchiveIndex, serializeArchiveIndex } from './index-file';
export { INDEX_FILE_NAME, archiveFileName, archiveKey, archiveLocation, sanitizeArchiveSegment } from './naming';
export { encodeMimeHeaderWord, synthesizeEml } from './eml';
export { DEFAULT_FOLDER_NAME, NESTED_MOVE_TEXT, createDesktopArchive } from './desktop-archive';
export { installMailArchive, resetMailArchives, useMailArchive } from './use-mail-archive';
export {
  BACKFILL_FOLDERS,
  BACKFILL_MARKER_PREFIX,
  BACKFILL_PAGE_SIZE,
  BACKFILL_PAUSE_MS,
  BACKFILL_START_DELAY_MS,
  createArchiveBackfill,
  readBackfillMarker,
  useArchiveBackfill,
  type ArchiveBackfill,
  type BackfillDoneMarker,
  type BackfillState,
} from './backfill';
