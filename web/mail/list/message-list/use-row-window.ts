// Windowed rendering: only the rows around the scroll position get elements. Row elements are
// keyed by their place in a ring as long as the longest window and stay in ring order, each
// placed at its row's offset: as the window moves, the element of a row that left is handed
// the row that entered, so a scroll patches a few texts and moves nothing.
import { computed, type Ref } from 'vue';
import type { RowLook } from './MessageListRow.vue';
import type { ListRow } from './list-rows';
import { visibleWindow, WINDOW_OVERSCAN } from './paging';

export interface RowWindowInputs {
  rowLook: Readonly<Ref<RowLook>>;
  height: Readonly<Ref<number>>;
  scrollTop: Readonly<Ref<number>>;
  viewportHeight: Readonly<Ref<number>>;
  shownRows: Readonly<Ref<readonly ListRow[]>>;
}

export interface RowSlot {
  key: number;
  position: number;
  row: ListRow;
}

/** The classic table's head scrolls with the rows and sits above the first one. */
const TABLE_HEAD_HEIGHT = 24;

export function useRowWindow({ rowLook, height, scrollTop, viewportHeight, shownRows }: RowWindowInputs) {
  const headOffset = computed(() => (rowLook.value === 'table' ? TABLE_HEAD_HEIGHT : 0));
  const rowWindow = computed(() =>
    visibleWindow(Math.max(0, scrollTop.value - headOffset.value), viewportHeight.value, height.value, shownRows.value.length),
  );
  const slotCount = computed(
    () => Math.ceil(Math.max(viewportHeight.value, height.value) / height.value) + 2 * WINDOW_OVERSCAN + 1,
  );
  const windowSlots = computed(() => {
    const { first, last } = rowWindow.value;
    const slots: RowSlot[] = [];
    for (let position = first; position < last; position += 1) {
      slots.push({ key: position % slotCount.value, position, row: shownRows.value[position] });
    }
    return slots.sort((a, b) => a.key - b.key);
  });
  return { headOffset, windowSlots };
}
