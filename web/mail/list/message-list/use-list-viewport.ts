// The list's place on screen: the window width that picks the look, whether this is a touch
// device, and the scroll area's position and height, kept current as the window or the reading
// pane's divider changes it.
import { computed, onBeforeUnmount, onMounted, ref, watch } from 'vue';
import { isTouchDevice } from '@/mail/list/triage';

export function useListViewport() {
  const windowWidth = ref(typeof window === 'undefined' ? 1024 : window.innerWidth);
  const wide = computed(() => windowWidth.value >= 768);
  const showCount = computed(() => windowWidth.value >= 640);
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
  function onWindowResize(): void {
    windowWidth.value = window.innerWidth;
    measureViewport();
  }
  // The reading pane's divider grows or shrinks the list without a window resize.
  const scrollerSize = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(measureViewport);
  watch(scroller, (element, previous) => {
    if (previous) scrollerSize?.unobserve(previous);
    if (element) scrollerSize?.observe(element);
  });
  onMounted(() => {
    touch.value = isTouchDevice();
    window.addEventListener('resize', onWindowResize);
    onWindowResize();
  });
  onBeforeUnmount(() => {
    scrollerSize?.disconnect();
    window.removeEventListener('resize', onWindowResize);
  });

  return { wide, showCount, touch, scroller, scrollTop, viewportHeight, scrollToTop };
}

export type ListViewport = ReturnType<typeof useListViewport>;
