// An mbox archive or a single message enters the mailbox, uploaded with progress. The service
// reads the file and reports per message; a file it cannot read at all is refused whole.
import { ref } from 'vue';
import { mailApi } from '@/api';
import { importOutcome, progressPercent, uploadProgressText, type Translate } from './data-format';
import { failureText } from '@/ui/toast/failure-text';
import { currentLocale } from '@/i18n';
import { pacedProgress } from './progress-pace';

export function useMboxImport(t: Translate) {
  const folder = ref('auto');
  const dedup = ref(true);
  const importing = ref(false);
  const percent = ref(0);
  const progressText = ref('');
  const processing = ref(false);
  const resultText = ref('');
  const resultIsError = ref(false);
  const errorLines = ref<string[]>([]);

  async function run(mailboxId: string, file: File | null | undefined): Promise<void> {
    if (!file || !mailboxId || importing.value) return;
    importing.value = true;
    resultIsError.value = false;
    resultText.value = t('dataView.importing');
    errorLines.value = [];
    percent.value = 0;
    progressText.value = '';
    // The upload reports many times a second; the screen follows at its own pace.
    const progress = pacedProgress((fraction: number, sent: number, total: number) => {
      percent.value = progressPercent(fraction);
      progressText.value = uploadProgressText(sent, total, t, currentLocale());
      // Every byte is out: what remains is the service reading the file.
      if (fraction >= 1) processing.value = true;
    });
    try {
      const result = await mailApi.uploadMboxImport(mailboxId, file, folder.value, progress.report, { dedup: dedup.value });
      const outcome = importOutcome(result, t);
      resultText.value = outcome.text;
      resultIsError.value = outcome.isError;
      errorLines.value = outcome.errorLines;
    } catch (failure) {
      resultIsError.value = true;
      resultText.value = failureText(failure, t('dataView.importFailed'));
    } finally {
      progress.stop();
      importing.value = false;
      percent.value = 0;
      progressText.value = '';
      processing.value = false;
    }
  }

  return { folder, dedup, importing, percent, progressText, processing, resultText, resultIsError, errorLines, run };
}
