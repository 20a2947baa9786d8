// Where the toasts stack: along the bottom edge, or along the top while something that keeps
// its own controls at the bottom (an open compose window and its Send button) is on screen.
import { ref } from 'vue';

export type ToastEdge = 'bottom' | 'top';

const edge = ref<ToastEdge>('bottom');

export function useToastEdge() {
  return edge;
}

/**
 * Where the stack stands: its edge, and the direction it grows from there. The cards sit in the
 * stack's flow, so a toast of three lines pushes the next one away instead of lying under it.
 */
export function toastStackPlacement(current: ToastEdge): { style: Record<string, string>; direction: string } {
  return { style: { [current]: '1.5rem' }, direction: current === 'bottom' ? 'flex-col-reverse' : 'flex-col' };
}
