// How rows look and how tall they are: the layout's look on a wide window, the phone card on a
// narrow one, with the mailbox's density and the stars it uses.
import { computed, type Ref } from 'vue';
import { useDesktopLayout } from '@/app/layout';
import type { MailboxSettings } from '@/data/mailbox-settings';
import type { RowLook } from './MessageListRow.vue';
import { listLayoutMode, rowHeight } from './paging';

const PHONE_ROW_HEIGHT = 76;

export function useRowLook(wide: Readonly<Ref<boolean>>, settings: Readonly<Ref<MailboxSettings>>) {
  const desktopLayout = useDesktopLayout();
  const look = computed(() => listLayoutMode(desktopLayout.layout.value));
  const rowLook = computed<RowLook>(() => (wide.value ? look.value : 'phone'));
  const height = computed(() =>
    rowLook.value === 'phone' ? PHONE_ROW_HEIGHT : rowHeight(look.value, settings.value.density as string | undefined),
  );
  const skeletonHeight = computed(() => rowHeight(look.value, settings.value.density as string | undefined));
  const starsInUse = computed<readonly string[]>(() => {
    const list = settings.value.starsInUse;
    return Array.isArray(list) && list.length > 0 ? list : ['yellow-star'];
  });
  return { look, rowLook, height, skeletonHeight, starsInUse };
}
