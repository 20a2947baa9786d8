// The web build's lesser archive: message files written into a folder the browser's directory
// picker handed over. The folder's handle lives only as long as the page. It keeps no index: a
// file already there is read to tell whose it is and whether it holds the service's bytes, so a
// body loaded again rewrites nothing, a made-up copy never replaces real bytes, and two messages
// whose names fall on the same second each get a file.
import { ref } from 'vue';
import type { ArchiveSettings } from '@/data/mailbox-settings';
import type { MailMessage } from '@/data/offline';
import { isSynthesizedEml, synthesizeEml } from './eml';
import { emptyMoveReport } from './move-root';
import { archiveFileName, archiveKey, sanitizeArchiveSegment } from './naming';
import type { ArchiveMessageBody, ArchiveSaveOutcome, MailArchive } from './types';
import { failureMessage } from '@/ui/toast/failure-message';

/** The parts of the file-system access interface the archive uses. */
export interface DirectoryHandle {
  readonly name: string;
  getDirectoryHandle(name: string, options?: { create?: boolean }): Promise<DirectoryHandle>;
  /** Without `create`, fails (NotFoundError) when there is no such file. */
  getFileHandle(name: string, options?: { create?: boolean }): Promise<{
    getFile(): Promise<{ text(): Promise<string> }>;
    createWritable(): Promise<{ write(data: string | Uint8Array): Promise<void>; close(): Promise<void> }>;
  }>;
}

// Enough names for any run of messages that share a second and a cleaned id.
const MAX_NAME_COPIES = 1_000;

/** The Message-ID in a message file's header block, without its brackets; empty when it has none. */
function messageIdIn(content: string): string {
  const end = content.search(/\r?\n\r?\n/);
  const headers = end >= 0 ? content.slice(0, end) : content;
  const match = /^message-id:[ \t]*<?([^>\r\n]*)>?/im.exec(headers);
  return match ? match[1].trim() : '';
}

const bareMessageId = (value: string | undefined) => (value ?? '').trim().replace(/^<|>$/g, '');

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

  // Which message each file written during this page's life holds, by its path below the folder.
  const owners = new Map<string, string>();

  async function existingText(box: DirectoryHandle, name: string): Promise<string | null> {
    try {
      return await (await (await box.getFileHandle(name)).getFile()).text();
    } catch {
      return null;
    }
  }

  /** The file this message goes to, and what it holds now (null: nothing yet). */
  async function placeFor(box: DirectoryHandle, boxPath: string, message: MailMessage): Promise<{ name: string; existing: string | null }> {
    const key = archiveKey(message._id);
    for (let copy = 1; copy <= MAX_NAME_COPIES; copy++) {
      const name = archiveFileName(message, new Date(), copy);
      const owner = owners.get(`${boxPath}/${name}`);
      if (owner !== undefined && owner !== key) continue;
      const existing = await existingText(box, name);
      if (existing === null || owner === key) return { name, existing };
      // A file from an earlier visit: it is this message's when it carries the same Message-ID.
      const theirs = messageIdIn(existing);
      if (!theirs || theirs === bareMessageId(message.messageId)) return { name, existing };
    }
    throw new Error(`no free file name for ${message._id}`);
  }

  async function saveMessage(message: MailMessage, body: ArchiveMessageBody, raw?: string | Uint8Array): Promise<ArchiveSaveOutcome> {
    const settings = options.settings();
    if (!folder || !settings?.enabled || !settings.folderPath) return 'skipped';
    const hasRaw = raw !== undefined && raw.length > 0;
    if (!hasRaw && !body?.html && !body?.text) return 'skipped';
    try {
      const account = sanitizeArchiveSegment(options.accountAddress);
      const folderName = sanitizeArchiveSegment(message.folder || 'inbox');
      const accountFolder = await folder.getDirectoryHandle(account, { create: true });
      const box = await accountFolder.getDirectoryHandle(folderName, { create: true });
      const boxPath = `${account}/${folderName}`;
      const { name, existing } = await placeFor(box, boxPath, message);
      owners.set(`${boxPath}/${name}`, archiveKey(message._id));
      if (existing !== null) {
        const madeUp = isSynthesizedEml(existing);
        // Real bytes stay; a made-up copy stays until the real bytes come.
        if (!madeUp) return 'present';
        if (!hasRaw) return 'synthesized';
      }
      const content = hasRaw ? raw : synthesizeEml(message, body);
      const writable = await (await box.getFileHandle(name, { create: true })).createWritable();
      await writable.write(content);
      await writable.close();
      lastError.value = null;
      return hasRaw ? 'saved' : 'synthesized';
    } catch (failure) {
      lastError.value = `saveMessage: ${failureMessage(failure, String(failure))}`;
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
