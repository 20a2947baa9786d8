// The first-run wizard's rules: its steps, the device's done marker, what each step shows as
// chosen, and applying the archive choice when it finishes.
import type { OfflineSettings } from '@/data/mailbox-settings';

export const SETUP_DONE_KEY = 'velmora.desktopSetupDone.v1';

export type SetupStep = 'appearance' | 'split' | 'list' | 'notify' | 'storage';

export function setupSteps(desktopShell: boolean): SetupStep[] {
  return desktopShell ? ['appearance', 'split', 'list', 'notify', 'storage'] : ['appearance', 'split', 'list', 'notify'];
}

type MarkerStorage = Pick<Storage, 'getItem' | 'setItem'> | null | undefined;

/** Storage that cannot be read counts as done, so the wizard never traps a user it cannot release. */
export function isSetupDone(storage: MarkerStorage): boolean {
  try {
    if (!storage) return true;
    return storage.getItem(SETUP_DONE_KEY) !== null;
  } catch {
    return true;
  }
}

export function markSetupDone(storage: MarkerStorage): void {
  try {
    storage?.setItem(SETUP_DONE_KEY, '1');
  } catch {
    // The wizard closes anyway; it may only show again on the next start.
  }
}

export function selectedSplit(readingPane: string | undefined, layout: string): 'right' | 'below' {
  if (readingPane && readingPane !== 'none') return readingPane as 'right' | 'below';
  return layout === 'modern' ? 'right' : 'below';
}

/** The folder with the user's home written as "~". */
export function homeRelative(path: string): string {
  const home = /^(\/Users\/[^/]+|\/home\/[^/]+|C:\\Users\\[^\\]+)/i.exec(path);
  return home ? `~${path.slice(home[0].length)}` : path;
}

export interface ApplyArchiveInput {
  desktopShell: boolean;
  archiveOn: boolean;
  folder: string;
  offline: OfflineSettings | undefined;
  save(offline: OfflineSettings): Promise<void>;
  startBackfill(): void;
}

/**
 * Turns the archive on for the chosen folder, then starts filling it. A device without offline
 * settings yet keeps all mail offline too; offline choices made before stay as they are (the
 * archive does not need them). Raises when the save fails; nothing to do when the same folder
 * is already on.
 */
export async function applyArchive(input: ApplyArchiveInput): Promise<boolean> {
  if (!input.desktopShell || !input.archiveOn || !input.folder) return false;
  const stored = input.offline;
  if (stored?.archive?.enabled && stored.archive.folderPath === input.folder) return false;
  await input.save({
    ...(stored ?? { syncDays: 30, downloadAttachments: false, enabled: true, mode: 'full' }),
    archive: { enabled: true, folderPath: input.folder, format: 'eml', mirrorFolders: true },
  } as OfflineSettings);
  input.startBackfill();
  return true;
}
