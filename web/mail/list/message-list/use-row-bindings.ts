// What every drawn row is bound to: one state value for the whole window and one object of
// actions that never changes. A row entering the window is handed its conversation, its place and
// this value: three props to compare and set instead of one per setting and listener.
import { computed, type Ref } from 'vue';
import { useI18n } from 'vue-i18n';
import type { RowLook } from './MessageListRow.vue';
import type { ClassicColumn } from './list-preferences';
import { listRowTexts, type ListRow, type RowTexts } from './list-rows';
import type { MessageListEmit, MessageListValues } from './message-list-props';

/** What a row's gestures do: each names its row, so every row shares the one object. */
export interface RowActions {
  rowClick: (row: ListRow, event: MouseEvent) => void;
  checkboxClick: (row: ListRow, event: MouseEvent) => void;
  avatarTap: (row: ListRow) => void;
  star: (row: ListRow, value: string | null) => void;
  quick: (row: ListRow, action: string) => void;
  openSnooze: (row: ListRow) => void;
  openLabel: (row: ListRow) => void;
  dragStart: (row: ListRow, event: DragEvent) => void;
  dragEnd: () => void;
  focus: (row: ListRow) => void;
}

/** Everything a row reads beyond its conversation and its place, the same for every row. */
export interface RowState {
  look: RowLook;
  height: number;
  selectedSet: ReadonlySet<string>;
  focusedIndex: number;
  /** The open conversation's message id, if any. */
  openThreadId: string | null;
  threadingEnabled: boolean;
  activeFolder: string;
  starsInUse: readonly string[];
  importanceMarkersEnabled: boolean;
  columnOrder: readonly ClassicColumn[];
  /** The classic table's cell widths, by column, as style texts. */
  cellStyles: Readonly<Record<ClassicColumn, string>>;
  draggable: boolean;
  texts: RowTexts;
  actions: RowActions;
}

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
  actions: Omit<RowActions, 'star'>;
}

export function useRowBindings(inputs: RowBindingsInputs) {
  const { props, emit, rowLook, height, starsInUse, columnOrder, cellStyles, draggable, selectedSet, focusedIndex } = inputs;
  const { t } = useI18n();
  const rowTexts = computed(() => listRowTexts(t));
  const actions: RowActions = {
    ...inputs.actions,
    star: (row, value) => emit('set-star-variant', row.id, value, row.messageIds),
  };

  /**
   * New whenever anything in it changes: the window keeps a drawn row as it is while its
   * conversation, its place and this value stay the same.
   */
  const rowState = computed<RowState>(() => ({
    look: rowLook.value,
    height: height.value,
    selectedSet: selectedSet.value,
    focusedIndex: focusedIndex.value,
    openThreadId: props.openThreadId,
    threadingEnabled: props.threadingEnabled,
    activeFolder: props.activeFolder,
    starsInUse: starsInUse.value,
    importanceMarkersEnabled: props.importanceMarkersEnabled,
    columnOrder: columnOrder.value,
    cellStyles: cellStyles.value,
    draggable: draggable.value,
    texts: rowTexts.value,
    actions,
  }));

  return { rowState };
}
