// The draft side of a compose window: whether it holds changes not yet stored, Save, Discard
// (asking first when something would be lost), and the edits reported to the root's record
// half a second after the last one, or at once when the page goes away.
import { computed, onBeforeUnmount, ref, watch, type Ref } from 'vue';
import { useI18n } from 'vue-i18n';
import { useConfirmation } from '@/ui/confirmation';
import { appendAutoSignature } from './compose-format';
import type { ComposeWindowEmit, ComposeWindowValues } from './compose-window-props';
import { registerPendingEdits } from './compose-windows';
import type { ComposeAttachmentRef, KeptUpload } from './keeper/kept-types';
import type { ComposeContextUpdate, ComposeDraftEvent } from './send-seam';
import type { WindowMessage } from './window-sends';
import type { ComposeMessage } from './use-compose-message';

const CONTEXT_UPDATE_DELAY_MS = 500;
const SAVING_SHOWN_MS = 800;

/** What a window holds beyond its text: the sender picked and the files ready to go. */
export interface KeptExtras {
  identity: Ref<string>;
  attachments: () => ComposeAttachmentRef[];
  /** Files still uploading: kept with the window so a reload does not lose them silently. */
  uploads: () => KeptUpload[];
}

/** The form a window's content is compared in: two equal texts mean nothing changed. */
export function contentState(message: WindowMessage, identity: string, attachments: readonly ComposeAttachmentRef[]): string {
  return JSON.stringify({ ...message, identity, files: attachments.map((file) => file.blobId) });
}

const BLANK_STATE = contentState({ to: [], cc: [], bcc: [], subject: '', body: '' }, '', []);

export function useComposeDraft(props: ComposeWindowValues, emit: ComposeWindowEmit, message: ComposeMessage, extras: KeptExtras) {
  const { t } = useI18n();
  const confirmation = useConfirmation();
  const { to, cc, bcc, subject, body, draftId } = message;

  const saving = ref(false);
  const snapshot = ref('');
  let savingTimer: ReturnType<typeof setTimeout> | undefined;
  let contextTimer: ReturnType<typeof setTimeout> | undefined;

  const editState = (): string => contentState(message.current(), extras.identity.value, extras.attachments());
  const dirty = computed(() => editState() !== snapshot.value);

  // Saves are counted; the record names the last one the service stored and what it held. Only
  // then does the window take that as its saved state: a failed save leaves it changed.
  let saveRevision = props.savedRevision;
  watch(() => props.savedState, (stored) => {
    if (stored) snapshot.value = stored;
  });

  function edits(): ComposeContextUpdate {
    return { ...message.current(), identityId: extras.identity.value, attachments: extras.attachments(), uploads: extras.uploads() };
  }

  // The kept record follows the edits, so a reload brings them back.
  function reportEdits(): void {
    contextTimer = undefined;
    emit('context-update', edits());
  }
  watch([to, cc, bcc, subject, body, extras.identity, extras.attachments, extras.uploads], () => {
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
  // A window that comes back compares against what the service last stored (or what it opened
  // with); content stored nowhere yet (a send taken back) counts as changed from the start.
  if (props.savedState) snapshot.value = props.savedState;
  else {
    snapshot.value = props.unsaved ? BLANK_STATE : editState();
    emit('context-update', { ...edits(), savedState: snapshot.value });
  }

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
    const draft: ComposeDraftEvent = { ...edits(), revision: saveRevision, state: editState() };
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

  /**
   * The window's X: a window with nothing unsaved just closes (its draft, if any, stays in
   * Drafts); with unsaved changes it asks first, and closing then throws those changes away.
   */
  async function close(): Promise<void> {
    if (dirty.value) {
      const confirmed = await confirmation.showConfirmation({
        type: 'danger',
        title: t('confirm.closeUnsavedTitle'),
        message: t('confirm.closeUnsavedBody'),
        confirmText: t('confirm.closeUnsavedConfirm'),
        cancelText: t('common.cancel'),
      });
      if (!confirmed) return;
    }
    emit('close');
  }

  return { dirty, saving, save, discard, close };
}
