// Pull to refresh: the spinner turns until the folder has loaded again, and stops on its own
// after a while when no load follows.
import { onBeforeUnmount, ref, watch } from 'vue';

const SPIN_AT_MOST_MS = 2500;

export function usePullRefresh(isLoading: () => boolean, refresh: () => void) {
  const refreshing = ref(false);
  let refreshTimer: ReturnType<typeof setTimeout> | null = null;
  function onPullRefresh(): void {
    refreshing.value = true;
    refresh();
    if (refreshTimer) clearTimeout(refreshTimer);
    refreshTimer = setTimeout(() => {
      refreshing.value = false;
    }, SPIN_AT_MOST_MS);
  }
  watch(isLoading, (loading) => {
    if (!loading) refreshing.value = false;
  });
  onBeforeUnmount(() => {
    if (refreshTimer) clearTimeout(refreshTimer);
  });
  return { refreshing, onPullRefresh };
}
