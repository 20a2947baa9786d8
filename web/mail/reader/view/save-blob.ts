// Saves a downloaded file. In a browser a temporary link hands it to the browser's download;
// in the desktop shell, which has no browser download, the file is written to the Downloads
// folder through the shell's path and fs commands, never over an existing file.
import { isDesktopShell } from '@/app/platform';

/** The shell's call: a command key, its arguments (raw bytes go as the body) and headers. */
export interface DownloadBridge {
  invoke(key: string, args?: unknown, options?: { headers?: Record<string, string> }): Promise<unknown>;
}

export function pageShellBridge(): DownloadBridge {
  const bridge = (window as unknown as { ShellBridge?: DownloadBridge }).ShellBridge;
  if (!bridge) throw new Error('the desktop shell is not available');
  return bridge;
}

/** The Downloads folder's number in the shell's path family. */
const DOWNLOAD_DIRECTORY = 7;
const LINK_RELEASE_MS = 5000;
const MAX_NAME_TRIES = 100;

/** The last path segment of a suggested name, with no way to climb folders or hide. */
export function baseFileName(name: string, fallback = 'attachment'): string {
  const last = name.split(/[\\/]/).pop() ?? '';
  const printable = [...last].filter((ch) => ch.charCodeAt(0) > 0x1f && ch.charCodeAt(0) !== 0x7f).join('');
  const cleaned = printable.trim().replace(/^\.+/, '');
  return cleaned === '' ? fallback : cleaned;
}

/** "name.ext", then "name (1).ext", "name (2).ext", … */
export function numberedName(name: string, n: number): string {
  if (n === 0) return name;
  const dot = name.lastIndexOf('.');
  return dot > 0 ? `${name.slice(0, dot)} (${n})${name.slice(dot)}` : `${name} (${n})`;
}

/** The shell's refusal of createNew ends in the system's text for EEXIST; the path before it may say anything. */
export function isExistsFailure(failure: unknown): boolean {
  return /: File exists$/.test(String(failure).trimEnd());
}

/** Writes the file under the first free name in Downloads and answers its path. */
export async function saveToDownloads(blob: Blob, suggestedName: string, bridge: DownloadBridge = pageShellBridge()): Promise<string> {
  const folder = String(await bridge.invoke('plugin:path|resolve_directory', { directory: DOWNLOAD_DIRECTORY }));
  const name = baseFileName(suggestedName);
  const bytes = new Uint8Array(await blob.arrayBuffer());
  for (let n = 0; n < MAX_NAME_TRIES; n++) {
    const path = `${folder.replace(/\/+$/, '')}/${numberedName(name, n)}`;
    try {
      // createNew refuses an existing file atomically, so nothing is overwritten.
      await bridge.invoke('plugin:fs|write_text_file', bytes, {
        headers: { path: encodeURIComponent(path), options: JSON.stringify({ createNew: true }) },
      });
      return path;
    } catch (failure) {
      if (!isExistsFailure(failure)) throw failure;
    }
  }
  throw new Error(`Could not find a free file name for ${name}`);
}

function saveThroughLink(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.rel = 'noopener';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), LINK_RELEASE_MS);
}

/** Saves the file where this platform keeps downloads. */
export async function saveBlob(blob: Blob, suggestedName: string): Promise<void> {
  if (isDesktopShell()) {
    await saveToDownloads(blob, suggestedName);
    return;
  }
  saveThroughLink(blob, baseFileName(suggestedName));
}
