// A download the desktop shell makes itself: it fetches the service's reply and writes it into
// the Downloads folder, so the bytes never pass through the page or the bridge. The page names
// only the API path (the shell knows the service's origin), hears the progress over a channel
// and turns the shell's outcome into the failure the section shows.
import { ApiError, TransferCancelled, type ShellDownload } from '@/api';
import { networkErrorText } from '@/api/request-texts';
import { pageBridge, type NativeBridge } from '@/app/updater/native';
import { t } from '@/i18n';
import { nextShellTransferId } from './shell-transfer-id';

type ShellOutcome =
  | { outcome: 'saved'; status: number; path: string; bytes: number }
  | { outcome: 'refused'; status: number; reason: string }
  | { outcome: 'network' | 'disk'; reason: string }
  | { outcome: 'cancelled' };

interface ProgressMessage {
  received: number;
  total: number;
}

export function shellDownload(bridge: NativeBridge = pageBridge): ShellDownload {
  return async ({ url, token, fileName, onProgress, signal }) => {
    if (signal?.aborted) throw new TransferCancelled();
    const id = nextShellTransferId();
    const { pathname, search } = new URL(url, window.location.href);
    let ended = false;
    const onEvent = bridge.channel((message) => {
      const { received, total } = message as ProgressMessage;
      if (ended || typeof received !== 'number') return;
      onProgress?.(total > 0 ? Math.min(1, received / total) : 0, received, total);
    });
    const cancel = () => void bridge.invoke('plugin:transfer|cancel', { id }).catch(() => undefined);
    signal?.addEventListener('abort', cancel);
    let reply: ShellOutcome;
    try {
      reply = await bridge.invoke<ShellOutcome>('plugin:transfer|download', { id, path: pathname + search, token: token ?? '', fileName, onEvent });
    } catch (failure) {
      throw new ApiError(String(failure));
    } finally {
      ended = true;
      signal?.removeEventListener('abort', cancel);
    }
    switch (reply.outcome) {
      case 'saved':
        onProgress?.(1, reply.bytes, reply.bytes);
        return;
      case 'cancelled':
        throw new TransferCancelled();
      case 'refused':
        throw new ApiError(reply.reason || t('dataView.exportFailedStatus', { status: reply.status }), reply.status);
      case 'network':
        throw new ApiError(networkErrorText());
      case 'disk':
        throw new ApiError(reply.reason);
    }
  };
}
