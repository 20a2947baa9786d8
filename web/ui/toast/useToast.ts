import { ref, type Ref } from 'vue';

export type ToastType = 'success' | 'error' | 'info' | 'warning';

export interface ToastAction {
  label: string;
  onClick: () => unknown;
}

export interface Toast {
  id: string;
  type: ToastType;
  title: string;
  message?: string;
  duration: number;
  autoClose: boolean;
  visible: boolean;
  action?: ToastAction;
}

export const DEFAULT_TOAST_DURATION = 5000;
export const ACTION_TOAST_DURATION = 7000;
/** How long a hidden toast stays in the list while its leave transition plays. */
export const TOAST_FADE_MS = 300;

// One list for the whole page: every caller sees the same toasts.
const toasts: Ref<Toast[]> = ref([]);

export function newRecordId(): string {
  return `${Date.now()}${Math.random().toString(36).slice(2)}`;
}

function hideToast(id: string): void {
  const index = toasts.value.findIndex((toast) => toast.id === id);
  if (index === -1) return;
  toasts.value.splice(index, 1, { ...toasts.value[index], visible: false });
  setTimeout(() => removeToast(id), TOAST_FADE_MS);
}

function removeToast(id: string): void {
  const index = toasts.value.findIndex((toast) => toast.id === id);
  if (index !== -1) toasts.value.splice(index, 1);
}

function showToast(
  type: ToastType = 'info',
  title = '',
  message?: string,
  duration = DEFAULT_TOAST_DURATION,
  autoClose = true,
  action?: ToastAction,
): string {
  const id = newRecordId();
  toasts.value.push({ id, type, title, message, duration, autoClose, visible: true, action });
  if (autoClose && duration > 0) setTimeout(() => hideToast(id), duration);
  return id;
}

/**
 * Hides the toast first, then runs its action; a failing action is only logged. A toast's action
 * runs once: the button stays clickable while the card fades out, and a second click must not
 * send its request again.
 */
async function runToastAction(id: string): Promise<void> {
  const toast = toasts.value.find((entry) => entry.id === id);
  if (!toast?.visible) return;
  const action = toast.action;
  hideToast(id);
  if (!action) return;
  try {
    await action.onClick();
  } catch (error) {
    console.error('toast action failed', error);
  }
}

function clear(): void {
  toasts.value.splice(0, toasts.value.length);
}

const api = {
  toasts,
  showToast,
  success: (title: string, message?: string, duration = DEFAULT_TOAST_DURATION) =>
    showToast('success', title, message, duration),
  error: (title: string, message?: string, duration = DEFAULT_TOAST_DURATION) =>
    showToast('error', title, message, duration),
  info: (title: string, message?: string, duration = DEFAULT_TOAST_DURATION) =>
    showToast('info', title, message, duration),
  warning: (title: string, message?: string, duration = DEFAULT_TOAST_DURATION) =>
    showToast('warning', title, message, duration),
  successWithAction: (title: string, action: ToastAction, message?: string, duration = ACTION_TOAST_DURATION) =>
    showToast('success', title, message, duration, true, action),
  removeToast,
  hideToast,
  runToastAction,
  clear,
};

export type ToastApi = typeof api;

export function useToast(): ToastApi {
  return api;
}
