export { default as MailMessageList } from './MailMessageList.vue';
export type { BulkProgress } from './message-list-props';
export {
  classicColumnLimits,
  readColumnWidths,
  readColumnOrder,
  readClassicSort,
  type ClassicColumn,
  type ClassicSort,
  type ClassicWidths,
} from './list-preferences';
export { rowHeight, listLayoutMode, type ListLook } from './paging';
export { pageRangeLabel, correspondentLabel, formatListDate, trashRetentionLabel, readTrashedAt } from './row-text';
export { swipeActionLook, swipeSides } from './swipe-actions';
export { conversationMessageIds, type ListRow } from './list-rows';
export { THREADS_TRANSFER_TYPE, COLUMN_TRANSFER_TYPE } from './row-drag';
