// A full-window overlay of the reader holds the focus while it is open: it takes it when it
// opens, keeps Tab inside, closes on Escape and gives the focus back when it goes. Marked as a
// modal dialog, it also keeps the workspace's shortcuts from acting on what lies behind it.
import { nextTick, onBeforeUnmount, onMounted, type Ref } from 'vue';

const FOCUSABLE = 'button:not([disabled]), a[href], iframe, [tabindex]:not([tabindex="-1"])';

export function useOverlayFocus(overlay: Ref<HTMLElement | null>, close: () => void): void {
  let focusBefore: Element | null = null;

  function onKeydown(event: KeyboardEvent): void {
    const root = overlay.value;
    if (!root) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
      return;
    }
    if (event.key !== 'Tab') return;
    const focusable = Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (focusable.length === 0) {
      event.preventDefault();
      root.focus();
      return;
    }
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    const active = document.activeElement;
    const inside = active instanceof Node && root.contains(active);
    if (event.shiftKey && (!inside || active === first || active === root)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (!inside || active === last)) {
      event.preventDefault();
      first.focus();
    }
  }

  onMounted(async () => {
    focusBefore = document.activeElement;
    document.addEventListener('keydown', onKeydown);
    await nextTick();
    overlay.value?.focus();
  });
  onBeforeUnmount(() => {
    document.removeEventListener('keydown', onKeydown);
    if (focusBefore instanceof HTMLElement && focusBefore.isConnected) focusBefore.focus();
    focusBefore = null;
  });
}
