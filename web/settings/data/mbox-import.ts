// An mbox archive or a single message enters the mailbox, uploaded with progress. The service
// reads the file and reports per message; a file it cannot read at all is refused whole. In the
// desktop shell the file is picked in the shell's chooser and the shell posts it itself; there,
// while bytes are still going out, the user may cancel (once the service reads the file, not).
import { ref } from 'vue';
import { TransferCancelled, mailApi, type ShellPickedFile } from '@/api';
import { importOutcome, progressPercent, uploadProgressText, type Translate } from './data-format';
import { failureText } from '@/ui/toast/failure-text';
import { currentLocale } from '@/i18n';
import { pacedProgress } from './progress-pace';
import { shellPickMailArchive, shellUpload } from './shell-upload';

/** The desktop shell's chooser and upload; tests hand in their own. */
export interface ShellImport {
  pick: () => Promise<ShellPickedFile | null>;
  upload: ReturnType<typeof shellUpload>;
}

export const desktopShellImport = (): ShellImport => ({ pick: () => shellPickMailArchive(), upload: shellUpload() });

export function useMboxImport(t: Translate, shell?: ShellImport) {
  const folder = ref('auto');
  const dedup = ref(true);
  const importing = ref(false);
  const percent = ref(0);
  const progressText = ref('');
  const processing = ref(false);
  const resultText = ref('');
  const resultIsError = ref(false);
  const errorLines = ref<string[]>([]);
  const cancelled = ref(false);
  let running: AbortController | null = null;
  // The shell's chooser is open: a second click opens no second one.
  let choosing = false;

  async function run(mailboxId: string, file: File | ShellPickedFile | null | undefined): Promise<void> {
    if (!file || !mailboxId || importing.value) return;
    importing.value = true;
    cancelled.value = false;
    running = new AbortController();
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
      const result = await mailApi.uploadMboxImport(mailboxId, file, folder.value, progress.report, {
        dedup: dedup.value,
        shell: shell?.upload,
        signal: running.signal,
      });
      const outcome = importOutcome(result, t);
      resultText.value = outcome.text;
      resultIsError.value = outcome.isError;
      errorLines.value = outcome.errorLines;
    } catch (failure) {
      if (failure instanceof TransferCancelled) {
        cancelled.value = true;
        resultText.value = '';
      } else {
        resultIsError.value = true;
        resultText.value = failureText(failure, t('dataView.importFailed'));
      }
    } finally {
      progress.stop();
      running = null;
      importing.value = false;
      percent.value = 0;
      progressText.value = '';
      processing.value = false;
    }
  }

  /** Picks the file in the desktop shell's chooser and imports it; a closed chooser starts nothing. */
  async function chooseAndRun(mailboxId: string): Promise<void> {
    if (!shell || !mailboxId || importing.value || choosing) return;
    let picked: ShellPickedFile | null;
    choosing = true;
    try {
      picked = await shell.pick();
    } catch (failure) {
      resultIsError.value = true;
      resultText.value = failureText(failure, t('dataView.importFailed'));
      return;
    } finally {
      choosing = false;
    }
    await run(mailboxId, picked);
  }

  /** Stops the upload while bytes are still going out; the service then has nothing to import. */
  function cancel(): void {
    if (!processing.value) running?.abort();
  }

  return {
    folder,
    dedup,
    importing,
    percent,
    progressText,
    processing,
    resultText,
    resultIsError,
    errorLines,
    cancelled,
    run,
    chooseAndRun,
    cancel,
  };
}
