// The archive as its callers see it: the sync write-through, the backfill, the offline panel
// and the first-run wizard.
import type { Ref } from 'vue';
import type { MailMessage } from '@/data/offline';
import type { ArchiveMoveReport } from './move-root';

export type { ArchiveMoveReport };

export interface ArchiveMessageBody {
  html: string;
  text: string;
}

/**
 * What became of one message handed to `saveMessage`: its own bytes written (`saved`), already
 * there (`present`), only a copy made from record and body (`synthesized`: it does not count as
 * archived and is replaced once the bytes come), nothing to write (`skipped`), or a failure.
 */
export type ArchiveSaveOutcome = 'saved' | 'present' | 'synthesized' | 'skipped' | 'failed';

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
  /** Writes what the index holds in memory and the file does not yet. */
  flush(): Promise<void>;
  /** True when the index was written anew from the files. */
  rebuildIndex(): Promise<boolean>;
  /** Moves the archive's own folders; `complete` when nothing of it is left in the old folder. */
  moveRoot(fromPath: string, toPath: string): Promise<ArchiveMoveReport>;
}
