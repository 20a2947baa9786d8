// A counter the mail screens watch: a bump after sending, saving or discarding reloads the folder.
import { readonly, ref, type Ref } from 'vue';

const signal = ref(0);

export function useMailboxRefresh(): { signal: Readonly<Ref<number>>; trigger: () => void } {
  return {
    signal: readonly(signal),
    trigger: () => {
      signal.value += 1;
    },
  };
}
