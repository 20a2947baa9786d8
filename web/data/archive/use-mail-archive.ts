// One archive per mailbox and account address, of the kind this platform allows.
import { isDesktopShell } from '@/app/platform';
import { useMailboxSettings, type ArchiveSettings } from '@/data/mailbox-settings';
import { registerMailArchive } from '@/data/sync';
import { createBrowserArchive, createUnavailableArchive, type DirectoryPicker } from './browser-archive';
import { createDesktopArchive } from './desktop-archive';
import { shellArchiveFs } from './shell-fs';
import type { MailArchive } from './types';

const archives = new Map<string, MailArchive>();

function browserPicker(): DirectoryPicker | null {
  if (typeof window === 'undefined') return null;
  const picker = (window as unknown as { showDirectoryPicker?: DirectoryPicker }).showDirectoryPicker;
  return typeof picker === 'function' ? (options) => picker.call(window, options) : null;
}

export function useMailArchive(mailboxId: string, accountAddress: string): MailArchive {
  const key = `${mailboxId}::${accountAddress}`;
  let archive = archives.get(key);
  if (!archive) {
    const settings = (): ArchiveSettings | undefined => useMailboxSettings(mailboxId || null).settings.value.offline?.archive;
    const picker = browserPicker();
    if (isDesktopShell()) archive = createDesktopArchive({ fs: shellArchiveFs(), accountAddress, settings });
    else if (picker) archive = createBrowserArchive({ picker, accountAddress, settings });
    else archive = createUnavailableArchive();
    archives.set(key, archive);
  }
  return archive;
}

/** Forgets the archives made so far (tests that change the platform). */
export function resetMailArchives(): void {
  archives.clear();
}

/** Writes what every archive's index holds in memory and its file does not yet. */
export function flushMailArchives(): Promise<void> {
  return Promise.all([...archives.values()].map((archive) => archive.flush())).then(() => undefined);
}

let installed = false;

/**
 * Lets the sync layer mirror every body it loads into the archive, and writes the indexes when
 * the page goes away or is hidden (the last chance before the program may quit).
 */
export function installMailArchive(): void {
  if (installed) return;
  installed = true;
  registerMailArchive((mailboxId, address) => useMailArchive(mailboxId, address));
  if (typeof window === 'undefined') return;
  window.addEventListener('pagehide', () => void flushMailArchives());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') void flushMailArchives();
  });
}
