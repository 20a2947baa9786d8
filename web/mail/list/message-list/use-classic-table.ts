// The classic table's device preferences as the list uses them: column widths stored once a
// resize ends, column order stored on a drop, and a sort kept per mailbox.
import { computed, ref, watch } from 'vue';
import { classicCellStyles, classicGridTemplate, nextClassicSort } from './classic-columns';
import { deviceStorage } from '@/data/storage';
import {
  readClassicSort,
  readColumnOrder,
  readColumnWidths,
  writeClassicSort,
  writeColumnOrder,
  writeColumnWidths,
  type ClassicColumn,
  type ClassicSort,
  type ClassicWidths,
} from './list-preferences';

export function useClassicTable(mailboxId: () => string) {
  const storage = deviceStorage();
  const widths = ref<ClassicWidths>(readColumnWidths(storage));
  const columnOrder = ref<ClassicColumn[]>(readColumnOrder(storage));
  const sort = ref<ClassicSort>(readClassicSort(storage, mailboxId()));
  watch(mailboxId, (id) => {
    sort.value = readClassicSort(storage, id);
  });
  const gridTemplate = computed(() => classicGridTemplate(columnOrder.value, widths.value));
  const cellStyles = computed(() => classicCellStyles(widths.value));

  function onResize(column: keyof ClassicWidths, width: number): void {
    widths.value = { ...widths.value, [column]: width };
  }
  function onResizeEnd(): void {
    writeColumnWidths(storage, widths.value);
  }
  function onReorder(order: ClassicColumn[]): void {
    columnOrder.value = order;
    writeColumnOrder(storage, order);
  }
  function onSort(column: ClassicColumn): void {
    sort.value = nextClassicSort(sort.value, column);
    writeClassicSort(storage, mailboxId(), sort.value);
  }

  return { widths, columnOrder, sort, gridTemplate, cellStyles, onResize, onResizeEnd, onReorder, onSort };
}
