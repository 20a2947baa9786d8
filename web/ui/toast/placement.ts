// Where the toasts stack: along the bottom edge, or along the top while something that keeps
// its own controls at the bottom (an open compose window and its Send button) is on screen.
import { ref } from 'vue';

export type ToastEdge = 'bottom' | 'top';

const edge = ref<ToastEdge>('bottom');

export function useToastEdge() {
  return edge;
}

/** The inline position of the toast at this place in the stack. */
export function toastOffset(current: ToastEdge, index: number): Record<string, string> {
  return { [current]: `calc(1.5rem + ${index * 80}px)` };
}
