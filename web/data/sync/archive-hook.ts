// The seam through which the local archive receives every body that arrives from the service.
// The archive registers an opener here; until it does, the write-through has nowhere to go.
import type { MailMessage } from '@/data/offline';

export interface ArchiveBody {
  html: string;
  text: string;
}

/** One account's archive as the write-through uses it. */
export interface MailArchiveTarget {
  readonly available: boolean;
  hasMessage(id: string): boolean | Promise<boolean>;
  /** `raw` is the message exactly as the service stores it, when it could be fetched. */
  saveMessage(record: MailMessage, body: ArchiveBody, raw?: Uint8Array): Promise<unknown>;
}

export type MailArchiveOpener = (mailboxId: string, address: string) => MailArchiveTarget | null | undefined;

let opener: MailArchiveOpener | null = null;

/** Installs the archive; returns a function that removes it again. */
export function registerMailArchive(next: MailArchiveOpener): () => void {
  opener = next;
  return () => {
    if (opener === next) opener = null;
  };
}

export function openMailArchive(mailboxId: string, address: string): MailArchiveTarget | null {
  return opener?.(mailboxId, address) ?? null;
}
