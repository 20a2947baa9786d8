// An upload the desktop shell makes itself: the user picks the file in the shell's own chooser,
// the shell opens it and hands the page an opaque handle, then posts it to the service as the
// page's form would be posted, so the bytes never pass through the page or the bridge. The page
// hears the progress over a channel and reads the service's answer as it always does.
import { ApiError, TransferCancelled, type ShellPickedFile, type ShellUpload } from '@/api';
import { uploadStalledText } from '@/api/request-texts';
import { pageBridge, type NativeBridge } from '@/app/updater/native';
import { t } from '@/i18n';
import { shellTransfer } from './shell-transfer';

type ShellOutcome =
  | { outcome: 'answered'; status: number; body: string }
  | { outcome: 'network' | 'disk'; reason: string }
  | { outcome: 'stalled' | 'cancelled' };

interface ProgressMessage {
  sent: number;
  total: number;
}

/** The shell's chooser for one mbox or eml file; nothing when the user closed it. */
export async function shellPickMailArchive(bridge: NativeBridge = pageBridge): Promise<ShellPickedFile | null> {
  const options = { title: t('dataView.chooseMboxFile'), filters: [{ name: t('dataView.mailArchiveFilter'), extensions: ['mbox', 'eml'] }] };
  try {
    return await bridge.invoke<ShellPickedFile | null>('plugin:transfer|choose', { options });
  } catch (failure) {
    throw new ApiError(String(failure));
  }
}

export function shellUpload(bridge: NativeBridge = pageBridge): ShellUpload {
  return async ({ url, token, file, fields, onProgress, signal }) => {
    const reply = await shellTransfer<ShellOutcome>(bridge, {
      command: 'upload',
      url,
      args: { handle: file.handle, token: token ?? '', fields },
      signal,
      onMessage: (message) => {
        const { sent, total } = message as ProgressMessage;
        if (typeof sent !== 'number' || !(total > 0)) return;
        onProgress?.(Math.min(1, sent / total), sent, total);
      },
    });
    switch (reply.outcome) {
      case 'answered':
        onProgress?.(1, file.size, file.size);
        return { status: reply.status, body: reply.body };
      case 'cancelled':
        throw new TransferCancelled();
      case 'stalled':
        throw new ApiError(uploadStalledText());
      case 'network':
        throw new ApiError(t('request.uploadNetworkError'));
      case 'disk':
        throw new ApiError(reply.reason);
    }
  };
}
