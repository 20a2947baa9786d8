// The attachment chips of an inline reply: files upload one after the other; a reply blocks no
// file type, and a chip removed while it uploads is forgotten.
import { computed, ref } from 'vue';
import type { ComposeAttachmentRef } from '../send-seam';
import { failureMessage } from '../undo-send';

export type ReplyAttachmentStatus = 'uploading' | 'ready' | 'error';

export interface ReplyAttachmentChip {
  localId: string;
  name: string;
  size: number;
  type: string;
  status: ReplyAttachmentStatus;
  blobId?: string;
}

export interface ReplyAttachmentServices {
  mailboxId(): string;
  uploadAttachment(mailboxId: string, file: File): Promise<{ blobId: string; type?: string; size?: number }>;
  toastError(title: string, message?: string): void;
}

let counter = 0;

function newLocalId(): string {
  counter += 1;
  return `ratt_${Date.now().toString(36)}_${counter}`;
}

export function useReplyAttachments(services: ReplyAttachmentServices) {
  const chips = ref<ReplyAttachmentChip[]>([]);

  const uploading = computed(() => chips.value.some((chip) => chip.status === 'uploading'));
  const failed = computed(() => chips.value.some((chip) => chip.status === 'error'));
  const ready = computed<ComposeAttachmentRef[]>(() =>
    chips.value
      .filter((chip) => chip.status === 'ready' && chip.blobId)
      .map((chip) => ({ blobId: chip.blobId as string, name: chip.name, type: chip.type, size: chip.size })),
  );

  function update(localId: string, patch: Partial<ReplyAttachmentChip>): boolean {
    const index = chips.value.findIndex((chip) => chip.localId === localId);
    if (index === -1) return false;
    chips.value[index] = { ...chips.value[index], ...patch };
    return true;
  }

  async function attach(files: readonly File[]): Promise<void> {
    if (files.length === 0) return;
    const mailboxId = services.mailboxId();
    if (!mailboxId) {
      services.toastError('Attach failed', 'Missing mailbox context');
      return;
    }
    for (const file of files) {
      const chip: ReplyAttachmentChip = {
        localId: newLocalId(),
        name: file.name,
        size: file.size,
        type: file.type || 'application/octet-stream',
        status: 'uploading',
      };
      chips.value.push(chip);
      try {
        const reply = await services.uploadAttachment(mailboxId, file);
        update(chip.localId, { status: 'ready', blobId: reply.blobId, type: reply.type || chip.type, size: reply.size ?? chip.size });
      } catch (failure) {
        // Removed meanwhile: nothing is left to report on.
        if (update(chip.localId, { status: 'error' })) services.toastError('Attach failed', `${file.name}: ${failureMessage(failure) || 'Upload failed'}`);
      }
    }
  }

  function remove(localId: string): void {
    chips.value = chips.value.filter((chip) => chip.localId !== localId);
  }

  return { chips, uploading, failed, ready, attach, remove };
}
