// What each drawn row is bound to: plain values, and the same listeners object on every render,
// so rows that stay in the window are not re-rendered on scroll.
import { computed, type Ref } from 'vue';
import { useI18n } from 'vue-i18n';
import type { RowLook } from './MessageListRow.vue';
import type { ClassicColumn } from './list-preferences';
import { listRowTexts, type ListRow } from './list-rows';
import type { MessageListEmit, MessageListValues } from './message-list-props';

export interface RowBindingsInputs {
  props: MessageListValues;
  emit: MessageListEmit;
  rowLook: Readonly<Ref<RowLook>>;
  height: Readonly<Ref<number>>;
  starsInUse: Readonly<Ref<readonly string[]>>;
  columnOrder: Readonly<Ref<readonly ClassicColumn[]>>;
  cellStyles: Readonly<Ref<Readonly<Record<ClassicColumn, string>>>>;
  draggable: Readonly<Ref<boolean>>;
  selectedSet: Readonly<Ref<ReadonlySet<string>>>;
  focusedIndex: Readonly<Ref<number>>;
  isOpen: (row: ListRow) => boolean;
  onRowClick: (row: ListRow, event: MouseEvent) => void;
  onCheckboxClick: (row: ListRow, event: MouseEvent) => void;
  toggleSelect: (row: ListRow) => void;
  onQuick: (row: ListRow, action: string) => void;
  openSnooze: (row: ListRow) => void;
  openLabel: (row: ListRow) => void;
  onRowDragStart: (row: ListRow, event: DragEvent) => void;
  onRowDragEnd: () => void;
  onRowFocus: (row: ListRow) => void;
}

export function useRowBindings(inputs: RowBindingsInputs) {
  const { props, emit, rowLook, height, starsInUse, columnOrder, cellStyles, draggable, selectedSet, focusedIndex } = inputs;
  const { t } = useI18n();
  const rowTexts = computed(() => listRowTexts(t));

  /**
   * Everything a row's bindings read beyond its conversation and its place, as one value that is
   * new whenever any of it changes: the window keeps a drawn row as it is while its conversation,
   * its place and this value stay the same.
   */
  const rowState = computed(() => ({
    look: rowLook.value,
    height: height.value,
    selectedSet: selectedSet.value,
    focusedIndex: focusedIndex.value,
    // What `isOpen` reads.
    openThreadId: props.openThreadId,
    threadingEnabled: props.threadingEnabled,
    activeFolder: props.activeFolder,
    starsInUse: starsInUse.value,
    importanceMarkersEnabled: props.importanceMarkersEnabled,
    columnOrder: columnOrder.value,
    cellStyles: cellStyles.value,
    draggable: draggable.value,
    texts: rowTexts.value,
  }));

  function rowProps(row: ListRow, index: number) {
    const state = rowState.value;
    return {
      row,
      look: state.look,
      index,
      height: state.height,
      selected: state.selectedSet.has(row.id),
      open: inputs.isOpen(row),
      focused: index === state.focusedIndex,
      threadingEnabled: state.threadingEnabled,
      activeFolder: state.activeFolder,
      starsInUse: state.starsInUse,
      importanceMarkersEnabled: state.importanceMarkersEnabled,
      columnOrder: state.columnOrder,
      cellStyles: state.cellStyles,
      draggable: state.draggable,
      texts: state.texts,
    };
  }

  const rowListeners = {
    'row-click': inputs.onRowClick,
    'checkbox-click': inputs.onCheckboxClick,
    'avatar-tap': inputs.toggleSelect,
    star: (row: ListRow, value: string | null) => emit('set-star-variant', row.id, value, row.messageIds),
    quick: inputs.onQuick,
    'open-snooze': inputs.openSnooze,
    'open-label': inputs.openLabel,
    'drag-start': inputs.onRowDragStart,
    'drag-end': () => inputs.onRowDragEnd(),
    focus: inputs.onRowFocus,
  };

  return { rowState, rowProps, rowListeners };
}
export type RowBindings = ReturnType<typeof useRowBindings>;
