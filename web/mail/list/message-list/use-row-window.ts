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
  const slotCount = computed(
    () => Math.ceil(Math.max(viewportHeight.value, height.value) / height.value) + 2 * WINDOW_OVERSCAN + 1,
  );
  // The rows in view span one row more when the scroll stops inside a row. The window always
  // holds as many rows as the ring (where the list has them): one row less would take a row
  // element away, and the next scroll would build it anew instead of handing it a row.
  const rowWindow = computed(() => {
    const count = shownRows.value.length;
    const { first } = visibleWindow(Math.max(0, scrollTop.value - headOffset.value), viewportHeight.value, height.value, count);
    const last = Math.min(count, first + slotCount.value);
    return { first: Math.max(0, last - slotCount.value), last };
  });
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
