// A status text that clears itself a fixed time after it was shown; a newer text restarts the
// clock, and the timer goes with the component that owns it.
import { getCurrentScope, onScopeDispose, ref } from 'vue';

export function useTimedText(clearAfterMs: number) {
  const text = ref('');
  const isError = ref(false);
  let timer: ReturnType<typeof setTimeout> | undefined;

  function clear(): void {
    clearTimeout(timer);
    timer = undefined;
    text.value = '';
    isError.value = false;
  }

  function show(value: string, error = false): void {
    clearTimeout(timer);
    text.value = value;
    isError.value = error;
    timer = setTimeout(clear, clearAfterMs);
  }

  if (getCurrentScope()) onScopeDispose(() => clearTimeout(timer));
  return { text, isError, show, clear };
}
