// The draft side of a compose window: whether it holds changes not yet stored, Save, Discard
// (asking first when something would be lost), and the edits reported to the root's record
// half a second after the last one, or at once when the page goes away.
import { computed, onBeforeUnmount, ref, watch } from 'vue';
import { useI18n } from 'vue-i18n';
import { useConfirmation } from '@/ui/confirmation';
import { appendAutoSignature } from './compose-format';
import type { ComposeWindowEmit, ComposeWindowValues } from './compose-window-props';
import { registerPendingEdits } from './compose-windows';
import type { ComposeDraftEvent } from './send-seam';
import type { ComposeMessage } from './use-compose-message';

const CONTEXT_UPDATE_DELAY_MS = 500;
const SAVING_SHOWN_MS = 800;

export function useComposeDraft(props: ComposeWindowValues, emit: ComposeWindowEmit, message: ComposeMessage) {
  const { t } = useI18n();
  const confirmation = useConfirmation();
  const { to, cc, bcc, subject, body, draftId } = message;

  const saving = ref(false);
  const snapshot = ref('');
  let savingTimer: ReturnType<typeof setTimeout> | undefined;
  let contextTimer: ReturnType<typeof setTimeout> | undefined;

  const editState = (): string => JSON.stringify(message.current());
  const dirty = computed(() => editState() !== snapshot.value);

  // Saves are counted; the record names the last one the service stored. Only then does the
  // window take what that save held as its saved state: a failed save leaves it changed.
  let saveRevision = props.savedRevision;
  const pendingSaves = new Map<number, string>();
  watch(() => props.savedRevision, (stored) => {
    const state = pendingSaves.get(stored);
    if (state !== undefined) snapshot.value = state;
    for (const revision of [...pendingSaves.keys()]) if (revision <= stored) pendingSaves.delete(revision);
  });

  // The persisted record follows the edits, so a reload brings them back.
  function reportEdits(): void {
    contextTimer = undefined;
    emit('context-update', message.current());
  }
  watch([to, cc, bcc, subject, body], () => {
    clearTimeout(contextTimer);
    contextTimer = setTimeout(reportEdits, CONTEXT_UPDATE_DELAY_MS);
  }, { deep: true });

  // A page that goes away takes no edit with it: the ones still held back are reported at once.
  const stopReportingOnLeave = registerPendingEdits(() => {
    if (contextTimer === undefined) return;
    clearTimeout(contextTimer);
    reportEdits();
  });

  // A new message starts with the mailbox signature when it is set to go in on its own; the
  // editor loads its content silently, so the signature is part of the starting point, not an edit.
  if (props.signatureMode === 'auto' && props.signature && !props.initialBody) {
    body.value = appendAutoSignature(body.value, props.signature);
  }
  // Content stored nowhere yet (a send taken back) counts as changed from the start.
  if (props.unsaved) snapshot.value = JSON.stringify({ to: [], cc: [], bcc: [], subject: '', body: '' });
  else snapshot.value = editState();

  onBeforeUnmount(() => {
    stopReportingOnLeave();
    clearTimeout(contextTimer);
    clearTimeout(savingTimer);
  });

  function save(): void {
    if (!dirty.value || saving.value) return;
    saving.value = true;
    clearTimeout(savingTimer);
    savingTimer = setTimeout(() => (saving.value = false), SAVING_SHOWN_MS);
    saveRevision += 1;
    pendingSaves.set(saveRevision, editState());
    const draft: ComposeDraftEvent = { ...message.current(), revision: saveRevision };
    if (draftId.value) draft.oldDraftId = draftId.value;
    emit('save-draft', draft);
  }

  async function discard(): Promise<void> {
    if (dirty.value || draftId.value) {
      const stored = Boolean(draftId.value);
      const confirmed = await confirmation.showConfirmation({
        type: 'danger',
        title: stored ? t('confirm.deleteDraftTitle') : t('confirm.discardDraftTitle'),
        message: t('confirm.discardDraftBody'),
        confirmText: stored ? t('confirm.deleteDraftConfirm') : t('confirm.discardDraftConfirm'),
        cancelText: t('common.cancel'),
      });
      if (!confirmed) return;
    }
    emit('discard', draftId.value ? { draftId: draftId.value } : {});
  }

  return { dirty, saving, save, discard };
}
