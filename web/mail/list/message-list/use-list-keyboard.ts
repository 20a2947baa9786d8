// Keyboard in the row grid: arrows, Page Up/Down, Home and End move the focused row and keep it
// in view; Enter opens, Space ticks and Delete deletes it. Keys typed into a field, a button or
// a dialog inside the list are theirs.
import { nextTick, ref, type Ref } from 'vue';
import type { ListRow } from './list-rows';

export interface ListKeyboardInputs {
  shownRows: Readonly<Ref<readonly ListRow[]>>;
  scroller: Readonly<Ref<HTMLElement | null>>;
  scrollTop: Ref<number>;
  viewportHeight: Readonly<Ref<number>>;
  height: Readonly<Ref<number>>;
  headOffset: Readonly<Ref<number>>;
  onRowClick: (row: ListRow, event: KeyboardEvent) => void;
  onCheckboxClick: (row: ListRow, event: MouseEvent) => void;
  onQuick: (row: ListRow, action: string) => void;
}

export function useListKeyboard(inputs: ListKeyboardInputs) {
  const { shownRows, scroller, scrollTop, viewportHeight, height, headOffset } = inputs;
  const focusedIndex = ref(0);

  function focusRow(index: number): void {
    const count = shownRows.value.length;
    if (count === 0) return;
    focusedIndex.value = Math.max(0, Math.min(count - 1, index));
    const element = scroller.value;
    if (element) {
      const top = headOffset.value + focusedIndex.value * height.value;
      if (top < element.scrollTop + headOffset.value) element.scrollTop = top - headOffset.value;
      else if (top + height.value > element.scrollTop + element.clientHeight) element.scrollTop = top + height.value - element.clientHeight;
      scrollTop.value = element.scrollTop;
    }
    void nextTick(() => {
      const id = shownRows.value[focusedIndex.value]?.id;
      if (id) scroller.value?.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(id)}"]`)?.focus();
    });
  }

  function onGridKeydown(event: KeyboardEvent): void {
    if ((event.target as HTMLElement).closest('input, button, [role="dialog"]')) return;
    const row = shownRows.value[focusedIndex.value];
    const pageRows = Math.max(1, Math.floor(viewportHeight.value / height.value));
    const keys: Record<string, () => void> = {
      ArrowDown: () => focusRow(focusedIndex.value + 1),
      ArrowUp: () => focusRow(focusedIndex.value - 1),
      PageDown: () => focusRow(focusedIndex.value + pageRows),
      PageUp: () => focusRow(focusedIndex.value - pageRows),
      Home: () => focusRow(0),
      End: () => focusRow(shownRows.value.length - 1),
    };
    if (keys[event.key]) {
      event.preventDefault();
      keys[event.key]();
      return;
    }
    if (!row) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      inputs.onRowClick(row, event);
    } else if (event.key === ' ') {
      event.preventDefault();
      inputs.onCheckboxClick(row, event as unknown as MouseEvent);
    } else if (event.key === 'Delete') {
      event.preventDefault();
      inputs.onQuick(row, 'delete');
    }
  }

  /** A row that takes focus by itself (a click, Tab) becomes the focused one. */
  function onRowFocus(row: ListRow): void {
    const index = shownRows.value.indexOf(row);
    if (index >= 0) focusedIndex.value = index;
  }

  return { focusedIndex, onGridKeydown, onRowFocus };
}
