import { ref, type Ref } from 'vue';
import { newRecordId } from '../toast/useToast';
import { t } from '@/i18n';

export type ConfirmationType = 'danger' | 'warning' | 'info';

export interface ConfirmationOptions {
  type?: ConfirmationType | string;
  title?: string;
  message?: string;
  confirmText?: string;
  cancelText?: string;
  showCloseButton?: boolean;
  closeOnBackdrop?: boolean;
}

export interface Confirmation {
  id: string;
  type: ConfirmationType | string;
  title: string;
  message: string;
  confirmText: string;
  cancelText: string;
  showCloseButton: boolean;
  closeOnBackdrop: boolean;
  visible: boolean;
  resolve: (answer: boolean) => void;
}

/** Delay before a new question becomes visible, so its enter transition plays. */
export const CONFIRMATION_SHOW_DELAY_MS = 50;
/** Time the leave transition gets before the answer is given. */
export const CONFIRMATION_CLOSE_MS = 200;

// One list for the whole page; the last record is the topmost dialog.
const confirmations: Ref<Confirmation[]> = ref([]);

function find(id: string): Confirmation | undefined {
  return confirmations.value.find((record) => record.id === id);
}

function showConfirmation(options: ConfirmationOptions = {}): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    const id = newRecordId();
    confirmations.value.push({
      id,
      type: options.type ?? 'danger',
      title: options.title ?? '',
      message: options.message ?? '',
      confirmText: options.confirmText ?? t('common.yes'),
      cancelText: options.cancelText ?? t('common.no'),
      showCloseButton: options.showCloseButton ?? true,
      closeOnBackdrop: options.closeOnBackdrop ?? true,
      visible: false,
      resolve,
    });
    setTimeout(() => {
      const record = find(id);
      if (record) record.visible = true;
    }, CONFIRMATION_SHOW_DELAY_MS);
  });
}

function removeConfirmation(id: string): void {
  const index = confirmations.value.findIndex((record) => record.id === id);
  if (index !== -1) confirmations.value.splice(index, 1);
}

/** Closes a question with an answer; a question already answered or cleared is left alone. */
function answer(id: string, value: boolean): void {
  const record = find(id);
  if (!record) return;
  record.visible = false;
  setTimeout(() => {
    if (!find(id)) return;
    record.resolve(value);
    removeConfirmation(id);
  }, CONFIRMATION_CLOSE_MS);
}

function clear(): void {
  const pending = confirmations.value.splice(0, confirmations.value.length);
  for (const record of pending) record.resolve(false);
}

const api = { confirmations, showConfirmation, removeConfirmation, answer, clear };

export type ConfirmationApi = typeof api;

export function useConfirmation(): ConfirmationApi {
  return api;
}
