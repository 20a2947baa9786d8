// A modal dialog's hold on the keyboard focus: it takes the focus when it opens, Tab and Shift+Tab
// go round its own controls instead of reaching the page behind it, Escape closes it, and when
// it goes the focus returns to where the user was.
import { onBeforeUnmount, onMounted, type Ref } from 'vue';

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'iframe',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

function focusablesIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => element.getClientRects().length > 0);
}

export interface DialogFocusOptions {
  /** The control that gets the focus first; the first focusable one when absent or not there. */
  initial?: string;
  /** The dialog itself takes the focus first (a full-window view with little to press). */
  focusDialog?: boolean;
  onEscape(): void;
}

export function useDialogFocus(container: Ref<HTMLElement | null | undefined>, options: DialogFocusOptions) {
  let before: Element | null = null;

  onMounted(() => {
    before = document.activeElement;
    const root = container.value;
    if (!root) return;
    if (options.focusDialog) return root.focus();
    const initial = options.initial ? root.querySelector<HTMLElement>(options.initial) : null;
    (initial ?? focusablesIn(root)[0] ?? root).focus();
  });

  onBeforeUnmount(() => {
    if (before instanceof HTMLElement && before.isConnected) before.focus();
  });

  function onKeydown(event: KeyboardEvent): void {
    const root = container.value;
    if (!root || event.defaultPrevented) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      options.onEscape();
      return;
    }
    if (event.key !== 'Tab') return;
    const focusables = focusablesIn(root);
    if (focusables.length === 0) {
      // Nothing to go round: the focus stays on the dialog.
      event.preventDefault();
      root.focus();
      return;
    }
    const first = focusables[0];
    const last = focusables[focusables.length - 1];
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === root || !root.contains(active))) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !root.contains(active))) {
      event.preventDefault();
      first.focus();
    }
  }

  return { onKeydown };
}
