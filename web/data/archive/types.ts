// The archive as its callers see it: the sync write-through, the backfill, the offline panel
// and the first-run wizard.
import type { Ref } from 'vue';
import type { MailMessage } from '@/data/offline';

export interface ArchiveMessageBody {
  html: string;
  text: string;
}

/** What became of one message handed to `saveMessage`. */
export type ArchiveSaveOutcome = 'saved' | 'present' | 'skipped' | 'failed';

export interface MailArchive {
  readonly available: boolean;
  /** "<operation>: <failure>" of the last failed operation; null after a success. */
  readonly lastError: Ref<string | null>;
  /** The picked folder; null when cancelled or when no picker can be shown. */
  pickFolder(): Promise<string | null>;
  /** A proposal for the root; null when there is none. */
  defaultFolder(): Promise<string | null>;
  hasMessage(id: string): Promise<boolean>;
  getArchivedIds(): Promise<Set<string>>;
  /** `raw` is the message as the service stores it; without it a file is made from record and body. */
  saveMessage(message: MailMessage, body: ArchiveMessageBody, raw?: string | Uint8Array): Promise<ArchiveSaveOutcome>;
  /** True when the index was written anew from the files. */
  rebuildIndex(): Promise<boolean>;
  /** Moves the archive's entries; true when done or nothing to do. */
  moveRoot(fromPath: string, toPath: string): Promise<boolean>;
}
