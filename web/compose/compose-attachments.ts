// The attachment chips of a compose window or an inline reply: every picked file shows its chip at
// once and the files upload one after the other; Send waits while any is queued or uploading.
// A compose window refuses files that run when opened before any upload; a reply blocks no type.
import { computed, ref } from 'vue';
import { isBlockedFileName } from './compose-format';
import type { ComposeAttachmentRef, KeptUpload } from './keeper/kept-types';
import { keptBytes, keptFile, keptUploads } from './keeper/kept-uploads';
import { composeText } from './texts';
import { failureText } from '@/ui/toast/failure-text';
import type { useToast } from '@/ui/toast';
import { answeredNothing, type FailureToasts } from '@/ui/toast/no-answer';

export type AttachmentStatus = 'queued' | 'uploading' | 'ready' | 'error' | 'blocked';

export interface AttachmentChip {
  localId: string;
  name: string;
  size: number;
  type: string;
  status: AttachmentStatus;
  blobId?: string;
  error?: string;
  /** The file's bytes for the keeper while it uploads (small files only). */
  kept?: string;
}

export interface AttachmentServices extends FailureToasts {
  mailboxId(): string;
  uploadAttachment(mailboxId: string, file: File): Promise<{ blobId: string; type?: string; size?: number }>;
}

let counter = 0;

function newLocalId(): string {
  counter += 1;
  return `att_${Date.now().toString(36)}_${counter}`;
}

/** Tells what became of the files a window or reply brought back still uploading. */
export function announceResumed(resumed: { again: string[]; lost: string[] }, toast: Pick<ReturnType<typeof useToast>, 'warning' | 'info'>): void {
  const title = composeText('compose.keeper.uploadsTitle');
  if (resumed.lost.length > 0) toast.warning(title, composeText('compose.keeper.uploadsLost', { names: resumed.lost.join(', ') }));
  else if (resumed.again.length > 0) toast.info(title, composeText('compose.keeper.uploadsAgain', { names: resumed.again.join(', ') }));
}

export interface AttachmentOptions {
  /** Refuse files that run when opened (a chip marked blocked, never uploaded). */
  blockRunnable?: boolean;
}

export function useComposeAttachments(services: AttachmentServices, options: AttachmentOptions = {}) {
  const blockRunnable = options.blockRunnable ?? true;
  const chips = ref<AttachmentChip[]>([]);

  const uploading = computed(() => chips.value.some((chip) => chip.status === 'uploading' || chip.status === 'queued'));
  const failed = computed(() => chips.value.some((chip) => chip.status === 'error'));
  const ready = computed<ComposeAttachmentRef[]>(() =>
    chips.value
      .filter((chip) => chip.status === 'ready' && chip.blobId)
      .map((chip) => ({ blobId: chip.blobId as string, name: chip.name, type: chip.type, size: chip.size })),
  );
  // What the keeper holds of the files still on their way: a page that goes away now brings
  // them back with its window or reply.
  const inFlight = computed<KeptUpload[]>(() =>
    chips.value
      .filter((chip) => chip.status === 'uploading' || chip.status === 'queued')
      .map((chip) => ({ name: chip.name, size: chip.size, type: chip.type, ...(chip.kept !== undefined ? { data: chip.kept } : {}) })),
  );

  function update(localId: string, patch: Partial<AttachmentChip>): boolean {
    const index = chips.value.findIndex((chip) => chip.localId === localId);
    if (index === -1) return false;
    chips.value[index] = { ...chips.value[index], ...patch };
    return true;
  }

  function stillOnItsWay(localId: string): boolean {
    return chips.value.some((chip) => chip.localId === localId && (chip.status === 'queued' || chip.status === 'uploading'));
  }

  function has(localId: string): boolean {
    return chips.value.some((chip) => chip.localId === localId);
  }

  // Per chip whose upload runs: what its removal calls, so the queue goes on without its answer.
  const removals = new Map<string, () => void>();

  /** The upload's answer, or null as soon as the user removes its chip (its answer then counts for nothing). */
  function uploadUnlessRemoved(mailboxId: string, file: File, localId: string): Promise<Awaited<ReturnType<AttachmentServices['uploadAttachment']>> | null> {
    const upload = services.uploadAttachment(mailboxId, file);
    const removed = new Promise<null>((done) => removals.set(localId, () => done(null)));
    // A removed file's late failure has no one to tell.
    void upload.catch(() => undefined);
    return Promise.race([upload, removed]).finally(() => removals.delete(localId));
  }

  async function attach(files: readonly File[]): Promise<void> {
    if (files.length === 0) return;
    const mailboxId = services.mailboxId();
    if (!mailboxId) {
      services.toastError(composeText('compose.attachments.failed'), composeText('compose.attachments.noMailbox'));
      return;
    }
    // Every file shows at once, so a chip removed meanwhile never hides the files behind it.
    const queue = files.map((file) => {
      const chip: AttachmentChip = {
        localId: newLocalId(),
        name: file.name,
        size: file.size,
        type: file.type || 'application/octet-stream',
        status: blockRunnable && isBlockedFileName(file.name) ? 'blocked' : 'queued',
      };
      chips.value.push(chip);
      if (chip.status === 'queued') void keptBytes(file).then((kept) => kept !== undefined && stillOnItsWay(chip.localId) && update(chip.localId, { kept }));
      return { file, chip };
    });
    for (const { file, chip } of queue) {
      // Blocked, or removed while it waited: nothing to upload.
      if (chip.status === 'blocked' || !update(chip.localId, { status: 'uploading' })) continue;
      try {
        // A chip removed during its upload keeps nothing of the answer, and the next file need
        // not wait for it: a service that answers late or never holds up nothing else.
        const reply = await uploadUnlessRemoved(mailboxId, file, chip.localId);
        if (!reply) continue;
        update(chip.localId, { status: 'ready', blobId: reply.blobId, type: reply.type || chip.type, size: reply.size ?? chip.size, kept: undefined });
      } catch (failure) {
        // No answer: the service may hold the file, but the message cannot name what it never heard of.
        const unanswered = answeredNothing(failure);
        const text = unanswered ? composeText('request.noAnswer') : failureText(failure, composeText('compose.uploadFailed'));
        if (has(chip.localId) && update(chip.localId, { status: 'error', error: text, kept: undefined })) {
          if (unanswered) services.toastWarning(text, `${file.name}: ${composeText('compose.attachments.attachAgain')}`);
          else services.toastError(composeText('compose.attachments.failed'), `${file.name}: ${text}`);
        }
      }
    }
  }

  /** Files uploaded before (a window opened again after Undo) as ready chips. */
  function restore(refs: readonly ComposeAttachmentRef[]): void {
    for (const ref of refs) {
      chips.value.push({ localId: newLocalId(), name: ref.name, size: ref.size, type: ref.type, status: 'ready', blobId: ref.blobId });
    }
  }

  /**
   * Files that were still uploading when the page went away: those kept whole upload again;
   * the others show as failed chips that ask to be attached again. Answers the names of each.
   */
  function resume(kept: unknown): { again: string[]; lost: string[] } {
    const again: File[] = [];
    const lost: string[] = [];
    for (const upload of keptUploads(kept)) {
      const file = keptFile(upload);
      if (file) again.push(file);
      else {
        lost.push(upload.name);
        chips.value.push({ localId: newLocalId(), name: upload.name, size: upload.size, type: upload.type, status: 'error', error: composeText('compose.keeper.attachAgain') });
      }
    }
    void attach(again);
    return { again: again.map((file) => file.name), lost };
  }

  /** The files picked in a file input; the input is cleared so the same file can be picked again. */
  function attachChosen(event: Event): Promise<void> {
    const input = event.target as HTMLInputElement;
    const files = Array.from(input.files ?? []);
    input.value = '';
    return attach(files);
  }

  function remove(localId: string): void {
    chips.value = chips.value.filter((chip) => chip.localId !== localId);
    removals.get(localId)?.();
  }

  /** Why the chips hold a send back (the toast's title and text), or null when they do not. */
  function sendHold(): [string, string] | null {
    if (uploading.value) return [composeText('compose.attachments.waitTitle'), composeText('compose.attachments.stillUploading')];
    if (failed.value) return [composeText('compose.attachments.failed'), composeText('compose.attachments.removeFailed')];
    return null;
  }

  return { chips, uploading, failed, ready, inFlight, attach, attachChosen, restore, resume, remove, sendHold };
}
