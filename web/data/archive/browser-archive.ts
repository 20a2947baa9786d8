// The web build's lesser archive: message files written into a folder the browser's directory
// picker handed over. The folder's handle lives only as long as the page.
import { ref } from 'vue';
import type { ArchiveSettings } from '@/data/mailbox-settings';
import type { MailMessage } from '@/data/offline';
import { synthesizeEml } from './eml';
import { emptyMoveReport } from './move-root';
import { archiveFileName, sanitizeArchiveSegment } from './naming';
import type { ArchiveMessageBody, ArchiveSaveOutcome, MailArchive } from './types';
import { describeFailure } from '@/ui/toast/failure-description';

/** The parts of the file-system access interface the archive uses. */
export interface DirectoryHandle {
  readonly name: string;
  getDirectoryHandle(name: string, options?: { create?: boolean }): Promise<DirectoryHandle>;
  getFileHandle(name: string, options?: { create?: boolean }): Promise<{
    createWritable(): Promise<{ write(data: string | Uint8Array): Promise<void>; close(): Promise<void> }>;
  }>;
}

export type DirectoryPicker = (options: { id: string; mode: 'readwrite' }) => Promise<DirectoryHandle>;

export const PICKER_ID = 'velmora-mail-archive';

export function createBrowserArchive(options: {
  picker: DirectoryPicker;
  accountAddress: string;
  settings: () => ArchiveSettings | undefined;
}): MailArchive {
  const lastError = ref<string | null>(null);
  let folder: DirectoryHandle | null = null;

  async function pickFolder(): Promise<string | null> {
    try {
      folder = await options.picker({ id: PICKER_ID, mode: 'readwrite' });
      return folder.name;
    } catch (failure) {
      // Closing the picker is a choice, not a failure.
      if ((failure as { name?: string })?.name !== 'AbortError') console.warn('[mail/archive] folder picker unavailable:', failure);
      return null;
    }
  }

  async function saveMessage(message: MailMessage, body: ArchiveMessageBody, raw?: string | Uint8Array): Promise<ArchiveSaveOutcome> {
    const settings = options.settings();
    if (!folder || !settings?.enabled || !settings.folderPath) return 'skipped';
    const content = raw !== undefined && raw.length > 0 ? raw : body?.html || body?.text ? synthesizeEml(message, body) : '';
    if (content.length === 0) return 'skipped';
    try {
      const account = await folder.getDirectoryHandle(sanitizeArchiveSegment(options.accountAddress), { create: true });
      const box = await account.getDirectoryHandle(sanitizeArchiveSegment(message.folder || 'inbox'), { create: true });
      const file = await box.getFileHandle(archiveFileName(message), { create: true });
      const writable = await file.createWritable();
      await writable.write(content);
      await writable.close();
      lastError.value = null;
      return 'saved';
    } catch (failure) {
      lastError.value = `saveMessage: ${describeFailure(failure, String(failure))}`;
      console.warn('[mail/archive] saveMessage failed:', failure);
      return 'failed';
    }
  }

  return {
    available: true,
    lastError,
    pickFolder,
    defaultFolder: async () => null,
    hasMessage: async () => false,
    getArchivedIds: async () => new Set(),
    saveMessage,
    flush: async () => {},
    rebuildIndex: async () => false,
    moveRoot: async () => ({ ...emptyMoveReport(), complete: false }),
  };
}

/** Where no folder can be written: every operation does nothing. */
export function createUnavailableArchive(): MailArchive {
  return {
    available: false,
    lastError: ref(null),
    pickFolder: async () => null,
    defaultFolder: async () => null,
    hasMessage: async () => false,
    getArchivedIds: async () => new Set(),
    saveMessage: async () => 'skipped',
    flush: async () => {},
    rebuildIndex: async () => false,
    moveRoot: async () => ({ ...emptyMoveReport(), complete: false }),
  };
}
