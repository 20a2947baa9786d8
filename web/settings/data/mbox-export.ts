// A folder leaves the mailbox as an mbox archive, streamed with progress and saved where this
// platform keeps downloads (the Downloads folder in the desktop shell).
import { getCurrentScope, onScopeDispose, ref } from 'vue';
import { mailApi, type SaveDownload } from '@/api';
import { saveBlob } from '@/mail/reader/view/save-blob';
import { exportProgressText, failureText, progressPercent } from './data-format';

export const EXPORT_DONE_MS = 4000;

export function useMboxExport(save: SaveDownload = saveBlob) {
  const folder = ref('all');
  const exporting = ref(false);
  const percent = ref(0);
  const progressText = ref('');
  const indeterminate = ref(false);
  const error = ref('');
  const done = ref(false);
  let doneTimer: ReturnType<typeof setTimeout> | undefined;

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
    try {
      await mailApi.downloadMboxExport(
        mailboxId,
        folder.value,
        (fraction, received, total) => {
          percent.value = progressPercent(fraction);
          indeterminate.value = total <= 0;
          progressText.value = exportProgressText(received, total);
        },
        save,
      );
      done.value = true;
      doneTimer = setTimeout(() => (done.value = false), EXPORT_DONE_MS);
    } catch (failure) {
      error.value = failureText(failure, 'Export failed');
    } finally {
      resetProgress();
    }
  }

  if (getCurrentScope()) onScopeDispose(() => clearTimeout(doneTimer));
  return { folder, exporting, percent, progressText, indeterminate, error, done, run };
}
