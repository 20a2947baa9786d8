// An open popover of a picker closes on a click anywhere outside the picker.
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue';

export interface Popover {
  open: Ref<boolean>;
  root: Ref<HTMLElement | null>;
  toggle(): void;
  close(): void;
}

export function usePopover(): Popover {
  const open = ref(false);
  const root = ref<HTMLElement | null>(null);

  function onDocumentClick(event: MouseEvent): void {
    if (!open.value) return;
    const target = event.target as Node | null;
    if (target && root.value?.contains(target)) return;
    open.value = false;
  }

  onMounted(() => document.addEventListener('click', onDocumentClick, true));
  onBeforeUnmount(() => document.removeEventListener('click', onDocumentClick, true));

  return {
    open,
    root,
    toggle: () => (open.value = !open.value),
    close: () => (open.value = false),
  };
}
