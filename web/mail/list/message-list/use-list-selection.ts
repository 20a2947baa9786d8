// Selecting rows: a click opens or, once something is selected, toggles; a checkbox with Shift
// selects the range from the last one ticked in screen order; the header box takes the rows on
// screen; a long press on touch selects. Bulk actions and the banner offering the whole folder
// work on every message of the selected conversations.
import { computed, ref, watch, type Ref } from 'vue';
import { conversationMessageIds, type ListRow } from './list-rows';
import { createLongPress } from './long-press';
import type { MessageListEmit, MessageListValues } from './message-list-props';

export interface ListSelectionInputs {
  props: MessageListValues;
  emit: MessageListEmit;
  rows: Readonly<Ref<readonly ListRow[]>>;
  shownRows: Readonly<Ref<readonly ListRow[]>>;
  touch: Readonly<Ref<boolean>>;
}

export function useListSelection({ props, emit, rows, shownRows, touch }: ListSelectionInputs) {
  const selectedSet = computed(() => new Set(props.selectedMessages));
  const anchorId = ref<string | null>(null);
  const headerChecked = ref(false);
  watch(
    () => props.selectedMessages.length,
    (count) => {
      if (count === 0) headerChecked.value = false;
    },
  );
  const shownIds = computed(() => shownRows.value.map((row) => row.id));

  function messageIdsOf(ids: readonly string[]): string[] {
    return conversationMessageIds(rows.value, ids);
  }

  function toggleSelect(row: ListRow): void {
    emit('toggle-select', row.id, row.messageIds);
  }

  function onCheckboxClick(row: ListRow, event: MouseEvent): void {
    const ids = shownIds.value;
    const from = anchorId.value ? ids.indexOf(anchorId.value) : -1;
    const to = ids.indexOf(row.id);
    if (event.shiftKey && anchorId.value && anchorId.value !== row.id && from >= 0 && to >= 0) {
      const range = ids.slice(Math.min(from, to), Math.max(from, to) + 1);
      emit('select-range', range, messageIdsOf(range));
      window.getSelection?.()?.removeAllRanges();
    } else {
      toggleSelect(row);
    }
    anchorId.value = row.id;
  }

  const longPress = createLongPress();

  function onRowClick(row: ListRow, event: MouseEvent | KeyboardEvent): void {
    if (longPress.blocksClick()) return;
    if (event.shiftKey) emit('select-range', [row.id], row.messageIds);
    else if (props.selectedMessages.length > 0) toggleSelect(row);
    else emit('open-email', row.id);
  }

  function onHeaderBox(event: Event): void {
    const checked = (event.target as HTMLInputElement).checked;
    headerChecked.value = checked;
    emit('select-all', checked ? [...shownIds.value] : []);
  }

  function onBulk(action: string): void {
    emit('bulk-action', action, messageIdsOf(props.selectedMessages));
  }

  const selectionBanner = computed<'page' | 'folder' | null>(() => {
    const count = props.selectedMessages.length;
    const shown = shownRows.value.length;
    if (count > 0 && count === shown && props.totalMessageCount > shown) return 'page';
    if (count > shown) return 'folder';
    return null;
  });

  // Long press and the context menu are caught once on the scroll area for all rows.
  function rowOf(event: Event): ListRow | undefined {
    const id = (event.target as Element | null)?.closest?.('[data-row-id]')?.getAttribute('data-row-id');
    return id ? shownRows.value.find((row) => row.id === id) : undefined;
  }
  function onTouchStart(event: TouchEvent): void {
    const row = rowOf(event);
    if (!row || !touch.value) return;
    longPress.start(event, () => toggleSelect(row));
  }
  function onTouchEnd(): void {
    longPress.cancel();
  }
  function onContextMenu(event: Event): void {
    if (touch.value) event.preventDefault();
  }

  return {
    selectedSet,
    headerChecked,
    selectionBanner,
    messageIdsOf,
    toggleSelect,
    onCheckboxClick,
    onRowClick,
    onHeaderBox,
    onBulk,
    onTouchStart,
    onTouchEnd,
    onContextMenu,
  };
}
