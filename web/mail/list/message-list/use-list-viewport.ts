// The list's place on screen: the window width that picks the look, whether this is a touch
// device, and the scroll area's position and height, kept current as the window or the reading
// pane's divider changes it.
import { computed, onBeforeUnmount, onMounted, ref, watch } from 'vue';
import { isTouchDevice } from '@/mail/list/triage';
import { useBreakpoints } from '@/ui/breakpoints';

export function useListViewport() {
  const breakpoints = useBreakpoints();
  const wide = computed(() => !breakpoints.narrow.value);
  const showCount = computed(() => !breakpoints.phone.value);
  const touch = ref(false);

  const scroller = ref<HTMLElement | null>(null);
  const scrollTop = ref(0);
  const viewportHeight = ref(600);

  function scrollToTop(): void {
    scrollTop.value = 0;
    if (scroller.value) scroller.value.scrollTop = 0;
  }

  function measureViewport(): void {
    if (scroller.value) viewportHeight.value = scroller.value.clientHeight || viewportHeight.value;
  }
  // The reading pane's divider grows or shrinks the list without a window resize.
  const scrollerSize = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measureViewport);
  watch(scroller, (element, previous) => {
    if (previous) scrollerSize?.unobserve(previous);
    if (element) scrollerSize?.observe(element);
  });
  onMounted(() => {
    touch.value = isTouchDevice();
    window.addEventListener('resize', measureViewport);
    measureViewport();
  });
  onBeforeUnmount(() => {
    scrollerSize?.disconnect();
    window.removeEventListener('resize', measureViewport);
  });

  return { wide, showCount, touch, scroller, scrollTop, viewportHeight, scrollToTop };
}

export type ListViewport = ReturnType<typeof useListViewport>;
