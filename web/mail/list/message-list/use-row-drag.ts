// Dragging rows onto a folder or label: a selected row takes the whole selection along, each
// conversation with every message, under a pill that counts the conversations.
import { onBeforeUnmount, type Ref } from 'vue';
import { useI18n } from 'vue-i18n';
import { attachDragPill, writeThreadTransfer } from './row-drag';
import type { ListRow } from './list-rows';
import type { MessageListValues } from './message-list-props';

export interface RowDragInputs {
  props: MessageListValues;
  selectedSet: Readonly<Ref<ReadonlySet<string>>>;
  messageIdsOf: (ids: readonly string[]) => string[];
}

export function useRowDrag({ props, selectedSet, messageIdsOf }: RowDragInputs) {
  const { t } = useI18n();
  let dragPill: HTMLElement | null = null;
  function onRowDragStart(row: ListRow, event: DragEvent): void {
    const transfer = event.dataTransfer;
    if (!transfer) return;
    const rowIds = selectedSet.value.has(row.id) ? [...props.selectedMessages] : [row.id];
    writeThreadTransfer(transfer, messageIdsOf(rowIds));
    dragPill?.remove();
    dragPill = attachDragPill(transfer, rowIds.length, t);
  }
  function onRowDragEnd(): void {
    dragPill?.remove();
    dragPill = null;
  }
  onBeforeUnmount(onRowDragEnd);
  return { onRowDragStart, onRowDragEnd };
}
