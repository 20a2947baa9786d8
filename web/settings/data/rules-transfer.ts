// Rules in and out as the service's XML document: an import sends the chosen file's text as it
// is (the service checks it and refuses a broken document whole); an export saves the document.
import { ref } from 'vue';
import { createUnconfirmed, unconfirmedCreateText, useCreateKeys } from '@/app/create-attempt';
import { ApiError, mailApi, type SaveDownload } from '@/api';
import { saveBlob } from '@/mail/reader/view/save-blob';
import type { Translate } from './data-format';
import { failureText } from '@/ui/toast/failure-text';
import { useTimedText } from './timed-text';

export const RULES_STATUS_MS = 3000;
export const RULES_EXPORT_NAME = 'mailFilters.xml';

/** The service's own reason for refusing a document, when the failure carries one. */
function refusalReason(failure: unknown): string {
  if (failure instanceof ApiError) return failure.message;
  return failureText(failure, '');
}

/** The counts of an import reply; null when the reply has none. */
function importCounts(reply: unknown): { imported: number; total: number } | null {
  const { imported, total } = (reply ?? {}) as { imported?: unknown; total?: unknown };
  return typeof imported === 'number' && typeof total === 'number' ? { imported, total } : null;
}

export function useRulesTransfer(mailboxId: () => string, t: Translate, save: SaveDownload = saveBlob) {
  const status = useTimedText(RULES_STATUS_MS);
  /** Why an import was refused, shown under the status while it lasts. */
  const reason = ref('');
  const busy = ref(false);

  function report(text: string, isError: boolean, why = ''): void {
    status.show(text, isError);
    reason.value = why;
  }

  // One key per mailbox and file content: importing the same file again after a lost answer
  // gets the first import's outcome.
  const importKey = useCreateKeys();

  async function importFile(file: File | null | undefined): Promise<void> {
    const id = mailboxId();
    if (!file || !id || busy.value) return;
    busy.value = true;
    try {
      const xml = await file.text();
      if (xml.trim() === '') {
        report(t('dataView.importFailed'), true, 'The file is empty.');
        return;
      }
      const counts = importCounts(await mailApi.importFilters(id, xml, importKey(`${id}\n${xml}`)));
      // "Imported" only for what the service took: rules it already had are counted apart.
      if (counts === null || counts.imported === counts.total) report(t('dataView.rulesImported'), false);
      else report(t('dataView.rulesImportedCount', { imported: counts.imported, total: counts.total }), true, t('dataView.rulesAlreadyThere', { count: counts.total - counts.imported }));
    } catch (failure) {
      // No answer: the rules may be in. The same file again sends the same key, so never twice.
      if (createUnconfirmed(failure)) report(unconfirmedCreateText('rulesImport'), true);
      else report(t('dataView.importFailed'), true, refusalReason(failure));
    } finally {
      busy.value = false;
    }
  }

  async function exportRules(): Promise<void> {
    const id = mailboxId();
    if (!id) return;
    try {
      const blob = await mailApi.downloadFiltersExport(id);
      await save(blob, RULES_EXPORT_NAME);
    } catch (failure) {
      report(t('dataView.exportFailed'), true, refusalReason(failure));
    }
  }

  // The reason goes with the status it explains.
  const reasonText = () => (status.text.value ? reason.value : '');

  return { status: status.text, statusIsError: status.isError, reasonText, busy, importFile, exportRules };
}
