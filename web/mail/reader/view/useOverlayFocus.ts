// A full-window overlay of the reader holds the focus while it is open, as every modal dialog
// does (`useDialogFocus`). Its keys are heard on the whole document, so Tab and Escape reach it
// wherever the focus was; marked as a modal dialog, it also keeps the workspace's shortcuts from
// acting on what lies behind it.
import { onBeforeUnmount, onMounted, type Ref } from 'vue';
import { useDialogFocus } from '@/ui/dialog-focus';

export function useOverlayFocus(overlay: Ref<HTMLElement | null>, close: () => void): void {
  const { onKeydown } = useDialogFocus(overlay, { focusDialog: true, onEscape: close });
  onMounted(() => document.addEventListener('keydown', onKeydown));
  onBeforeUnmount(() => document.removeEventListener('keydown', onKeydown));
}
