// The attachment chips of a compose window or an inline reply: every picked file shows its chip at
// once and the files upload one after the other; Send waits while any is queued or uploading.
// A compose window refuses files that run when opened before any upload; a reply blocks no type.
import { computed, ref } from 'vue';
import { isBlockedFileName } from './compose-format';
import type { ComposeAttachmentRef } from './keeper/kept-types';
import { composeText } from './texts';
import { failureText } from '@/ui/toast/failure-text';

export type AttachmentStatus = 'queued' | 'uploading' | 'ready' | 'error' | 'blocked';

export interface AttachmentChip {
  localId: string;
  name: string;
  size: number;
  type: string;
  status: AttachmentStatus;
  blobId?: string;
  error?: string;
}

export interface AttachmentServices {
  mailboxId(): string;
  uploadAttachment(mailboxId: string, file: File): Promise<{ blobId: string; type?: string; size?: number }>;
  toastError(title: string, message?: string): void;
}

let counter = 0;

function newLocalId(): string {
  counter += 1;
  return `att_${Date.now().toString(36)}_${counter}`;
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

  function update(localId: string, patch: Partial<AttachmentChip>): boolean {
    const index = chips.value.findIndex((chip) => chip.localId === localId);
    if (index === -1) return false;
    chips.value[index] = { ...chips.value[index], ...patch };
    return true;
  }

  function has(localId: string): boolean {
    return chips.value.some((chip) => chip.localId === localId);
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
      return { file, chip };
    });
    for (const { file, chip } of queue) {
      // Blocked, or removed while it waited: nothing to upload.
      if (chip.status === 'blocked' || !update(chip.localId, { status: 'uploading' })) continue;
      try {
        const reply = await services.uploadAttachment(mailboxId, file);
        // A chip removed during its upload keeps nothing of the answer.
        update(chip.localId, { status: 'ready', blobId: reply.blobId, type: reply.type || chip.type, size: reply.size ?? chip.size });
      } catch (failure) {
        const text = failureText(failure, composeText('compose.uploadFailed'));
        if (has(chip.localId) && update(chip.localId, { status: 'error', error: text })) {
          services.toastError(composeText('compose.attachments.failed'), `${file.name}: ${text}`);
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

  /** The files picked in a file input; the input is cleared so the same file can be picked again. */
  function attachChosen(event: Event): Promise<void> {
    const input = event.target as HTMLInputElement;
    const files = Array.from(input.files ?? []);
    input.value = '';
    return attach(files);
  }

  function remove(localId: string): void {
    chips.value = chips.value.filter((chip) => chip.localId !== localId);
  }

  /** Why the chips hold a send back (the toast's title and text), or null when they do not. */
  function sendHold(): [string, string] | null {
    if (uploading.value) return [composeText('compose.attachments.waitTitle'), composeText('compose.attachments.stillUploading')];
    if (failed.value) return [composeText('compose.attachments.failed'), composeText('compose.attachments.removeFailed')];
    return null;
  }

  return { chips, uploading, failed, ready, attach, attachChosen, restore, remove, sendHold };
}
