// Follows the "dark" class that the theme keeps on the root element.
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue';

export function useRootDarkClass(): Ref<boolean> {
  const root = document.documentElement;
  const dark = ref(root.classList.contains('dark'));
  let observer: MutationObserver | null = null;
  onMounted(() => {
    observer = new MutationObserver(() => {
      dark.value = root.classList.contains('dark');
    });
    observer.observe(root, { attributes: true, attributeFilter: ['class'] });
  });
  onBeforeUnmount(() => observer?.disconnect());
  return dark;
}
