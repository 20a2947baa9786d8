// A transfer the desktop shell makes itself (a download into Downloads, an upload of a picked
// file): the page names only the service's API path, hears the shell's messages over a channel
// until the transfer ends, and may cancel it. The shell keeps its running transfers by the page's
// id, downloads and uploads alike, so each id is handed out once.
import { ApiError, TransferCancelled } from '@/api';
import type { NativeBridge } from '@/app/updater/native';

let lastId = 0;

export interface ShellTransferCall {
  command: 'download' | 'upload';
  /** The service's address; only its path and query go to the shell. */
  url: string;
  args: Record<string, unknown>;
  /** Each message of the shell while the transfer runs; none after it ended. */
  onMessage: (message: unknown) => void;
  signal?: AbortSignal;
}

/** Runs the shell's command and answers its outcome; a refused command fails with the shell's text. */
export async function shellTransfer<T>(bridge: NativeBridge, { command, url, args, onMessage, signal }: ShellTransferCall): Promise<T> {
  if (signal?.aborted) throw new TransferCancelled();
  lastId += 1;
  const id = lastId;
  const { pathname, search } = new URL(url, window.location.href);
  let ended = false;
  const onEvent = bridge.channel((message) => {
    if (!ended) onMessage(message);
  });
  const cancel = () => void bridge.invoke('plugin:transfer|cancel', { id }).catch(() => undefined);
  signal?.addEventListener('abort', cancel);
  try {
    return await bridge.invoke<T>(`plugin:transfer|${command}`, { ...args, id, path: pathname + search, onEvent });
  } catch (failure) {
    throw new ApiError(String(failure));
  } finally {
    ended = true;
    signal?.removeEventListener('abort', cancel);
  }
}
