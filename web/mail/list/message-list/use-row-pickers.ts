// One row's quick actions: the hover buttons, the swipes set for the folder, and the snooze and
// label pickers they open. Whatever is chosen names every message of the row.
import { computed, shallowRef, type Ref } from 'vue';
import { useI18n } from 'vue-i18n';
import type { MailboxSettings } from '@/data/mailbox-settings';
import type { ListRow } from './list-rows';
import type { MessageListEmit, MessageListValues } from './message-list-props';
import { swipeActionLook, swipeSides } from './swipe-actions';

export interface RowPickersInputs {
  props: MessageListValues;
  emit: MessageListEmit;
  settings: Readonly<Ref<MailboxSettings>>;
}

export function useRowPickers({ props, emit, settings }: RowPickersInputs) {
  const { t } = useI18n();
  const snoozeRow = shallowRef<ListRow | null>(null);
  const labelRow = shallowRef<ListRow | null>(null);

  const sides = computed(() => swipeSides(props.activeFolder, settings.value as Record<string, unknown>));
  const leftLook = computed(() => (sides.value.left ? swipeActionLook(sides.value.left, props.activeFolder, t) : null));
  const rightLook = computed(() => (sides.value.right ? swipeActionLook(sides.value.right, props.activeFolder, t) : null));

  function onQuick(row: ListRow, action: string): void {
    emit('quick-action', action, row.id, row.messageIds);
  }
  function onSwipe(row: ListRow, side: 'left' | 'right'): void {
    const action = side === 'left' ? sides.value.left : sides.value.right;
    if (!action) return;
    if (action === 'snooze') snoozeRow.value = row;
    else if (action === 'label') labelRow.value = row;
    else onQuick(row, action);
  }

  function openSnooze(row: ListRow): void {
    snoozeRow.value = row;
  }
  function openLabel(row: ListRow): void {
    labelRow.value = row;
  }
  function closePickers(): void {
    snoozeRow.value = null;
    labelRow.value = null;
  }
  function onSnoozeChosen(at: string | null): void {
    const row = snoozeRow.value;
    snoozeRow.value = null;
    if (row) emit('snooze', row.id, at, row.messageIds);
  }
  function onLabelApply(slugs: string[]): void {
    const row = labelRow.value;
    if (row) emit('label-apply', row.id, slugs, row.messageIds);
  }
  function onLabelRemove(slugs: string[]): void {
    const row = labelRow.value;
    if (row) emit('label-remove', row.id, slugs, row.messageIds);
  }

  return {
    snoozeRow,
    labelRow,
    leftLook,
    rightLook,
    onQuick,
    onSwipe,
    openSnooze,
    openLabel,
    closePickers,
    onSnoozeChosen,
    onLabelApply,
    onLabelRemove,
  };
}
