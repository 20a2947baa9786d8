// A folder leaves the mailbox as an mbox archive, streamed with progress to where this platform
// keeps downloads: in the desktop shell the shell itself fetches it into a file in the Downloads
// folder (no size limit but the disk), in a browser as one download at the end. The user may cancel.
import { getCurrentScope, onScopeDispose, ref } from 'vue';
import { TransferCancelled, mailApi, type MboxDownloadOptions, type SaveDownload } from '@/api';
import { isDesktopShell } from '@/app/platform';
import { currentLocale, t } from '@/i18n';
import { saveBlob } from '@/mail/reader/view/save-blob';
import { exportProgressText, progressPercent } from './data-format';
import { failureText } from '@/ui/toast/failure-text';
import { shellDownload } from './shell-download';
import { pacedProgress } from './progress-pace';

export const EXPORT_DONE_MS = 4000;

/** Where the export goes on this platform; `save` (tests, callers) takes the whole file instead. */
function target(save: SaveDownload | undefined): Omit<MboxDownloadOptions, 'signal'> {
  if (save) return { save };
  return isDesktopShell() ? { shell: shellDownload() } : { save: saveBlob };
}

export function useMboxExport(save?: SaveDownload) {
  const folder = ref('all');
  const exporting = ref(false);
  const percent = ref(0);
  const progressText = ref('');
  const indeterminate = ref(false);
  const error = ref('');
  const done = ref(false);
  const cancelled = ref(false);
  let doneTimer: ReturnType<typeof setTimeout> | undefined;
  let running: AbortController | null = null;

  function resetProgress(): void {
    exporting.value = false;
    percent.value = 0;
    progressText.value = '';
    indeterminate.value = false;
  }

  async function run(mailboxId: string): Promise<void> {
    if (!mailboxId || exporting.value) return;
    clearTimeout(doneTimer);
    resetProgress();
    exporting.value = true;
    error.value = '';
    done.value = false;
    cancelled.value = false;
    running = new AbortController();
    const progress = pacedProgress((fraction: number, received: number, total: number) => {
      percent.value = progressPercent(fraction);
      indeterminate.value = total <= 0;
      progressText.value = exportProgressText(received, total, t, currentLocale());
    });
    try {
      await mailApi.downloadMboxExport(mailboxId, folder.value, progress.report, { ...target(save), signal: running.signal });
      done.value = true;
      doneTimer = setTimeout(() => (done.value = false), EXPORT_DONE_MS);
    } catch (failure) {
      if (failure instanceof TransferCancelled) cancelled.value = true;
      else error.value = failureText(failure, t('dataView.exportFailed'));
    } finally {
      progress.stop();
      running = null;
      resetProgress();
    }
  }

  function cancel(): void {
    running?.abort();
  }

  if (getCurrentScope()) onScopeDispose(() => clearTimeout(doneTimer));
  return { folder, exporting, percent, progressText, indeterminate, error, done, cancelled, run, cancel };
}
