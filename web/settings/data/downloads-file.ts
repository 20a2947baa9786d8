// A download streamed to a file in the Downloads folder of the desktop shell: the first piece
// creates the file under the first free name (never over an existing one), later pieces are
// appended in place, and a cancelled or failed download takes its file away again. Pieces are
// gathered to a few megabytes so the bridge is crossed a few times per hundred megabytes, and
// one piece is written while the next is gathered, so the download does not wait for the disk
// (memory holds at most two pieces).
import type { DownloadSink, OpenDownloadSink } from '@/api';
import { baseFileName, isExistsFailure, numberedName, pageShellBridge, type DownloadBridge } from '@/mail/reader/view/save-blob';

/** The Downloads folder's number in the shell's path family. */
const DOWNLOAD_DIRECTORY = 7;
/** How much is gathered before it crosses the bridge. */
export const DOWNLOAD_PIECE_BYTES = 4 * 1024 * 1024;
const MAX_NAME_TRIES = 100;

function writePiece(bridge: DownloadBridge, path: string, bytes: Uint8Array, createNew: boolean): Promise<unknown> {
  // An empty piece has no body to send; it goes as JSON text instead.
  if (bytes.byteLength === 0) return bridge.invoke('plugin:fs|write_text_file', { path, data: '', options: { append: true, createNew } });
  return bridge.invoke('plugin:fs|write_text_file', bytes, {
    headers: { path: encodeURIComponent(path), options: JSON.stringify({ append: true, createNew }) },
  });
}

export function downloadsFileSink(bridge: () => DownloadBridge = pageShellBridge): OpenDownloadSink {
  return async (suggestedName): Promise<DownloadSink> => {
    const shell = bridge();
    const folder = String(await shell.invoke('plugin:path|resolve_directory', { directory: DOWNLOAD_DIRECTORY })).replace(/\/+$/, '');
    const name = baseFileName(suggestedName, 'mailbox.mbox');
    let path: string | null = null;
    let gathered: Uint8Array[] = [];
    let gatheredBytes = 0;

    async function createFile(first: Uint8Array): Promise<void> {
      for (let n = 0; n < MAX_NAME_TRIES; n++) {
        const candidate = `${folder}/${numberedName(name, n)}`;
        try {
          await writePiece(shell, candidate, first, true);
          path = candidate;
          return;
        } catch (failure) {
          if (!isExistsFailure(failure)) throw failure;
        }
      }
      throw new Error(`Could not find a free file name for ${name}`);
    }

    // The piece on its way to the disk; a failure of it surfaces at the next write or the close.
    let writing: Promise<void> = Promise.resolve();

    /** Starts writing what is gathered, after the piece before it. */
    function flush(): void {
      const piece = new Uint8Array(gatheredBytes);
      let at = 0;
      for (const part of gathered) {
        piece.set(part, at);
        at += part.byteLength;
      }
      gathered = [];
      gatheredBytes = 0;
      writing = writing.then(async () => {
        if (path === null) await createFile(piece);
        else if (piece.byteLength > 0) await writePiece(shell, path, piece, false);
      });
      // Awaited later; until then its failure is not an unhandled one.
      writing.catch(() => undefined);
    }

    return {
      async write(bytes) {
        gathered.push(bytes);
        gatheredBytes += bytes.byteLength;
        if (gatheredBytes < DOWNLOAD_PIECE_BYTES) return;
        await writing;
        flush();
      },
      async close() {
        flush();
        await writing;
      },
      async abort() {
        gathered = [];
        gatheredBytes = 0;
        // The file may still be on its way into being.
        await writing.catch(() => undefined);
        if (path !== null) await shell.invoke('plugin:fs|remove', { path });
      },
    };
  };
}
