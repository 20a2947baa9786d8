// The search field over the list follows the current query and sends each change up; a chip's
// edit opens the advanced search.
import { ref, watch } from 'vue';
import type { MessageListEmit, MessageListValues } from './message-list-props';

export function useListSearch(props: MessageListValues, emit: MessageListEmit) {
  const searchText = ref(props.searchQuery);
  watch(
    () => props.searchQuery,
    (query) => {
      searchText.value = query;
    },
  );
  const advancedOpen = ref(false);
  function onSearchInput(value: string): void {
    searchText.value = value;
    emit('search', value);
  }
  function onChipEdit(): void {
    emit('open-advanced-search');
    advancedOpen.value = true;
  }
  return { searchText, advancedOpen, onSearchInput, onChipEdit };
}
