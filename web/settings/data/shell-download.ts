// A download the desktop shell makes itself: it fetches the service's reply and writes it into
// the Downloads folder, so the bytes never pass through the page or the bridge. The page names
// only the API path (the shell knows the service's origin), hears the progress over a channel
// and turns the shell's outcome into the failure the section shows.
import { ApiError, TransferCancelled, type ShellDownload } from '@/api';
import { networkErrorText } from '@/api/request-texts';
import { pageBridge, type NativeBridge } from '@/app/updater/native';
import { t } from '@/i18n';
import { shellTransfer } from './shell-transfer';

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
    const reply = await shellTransfer<ShellOutcome>(bridge, {
      command: 'download',
      url,
      args: { token: token ?? '', fileName },
      signal,
      onMessage: (message) => {
        const { received, total } = message as ProgressMessage;
        if (typeof received !== 'number') return;
        onProgress?.(total > 0 ? Math.min(1, received / total) : 0, received, total);
      },
    });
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
