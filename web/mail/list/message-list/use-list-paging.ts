// Paging of the list: the page shown (or, scrolling infinitely, everything up to it), the range
// and count in the header, and more rows asked of the service at the end of what is loaded. A
// Next past the loaded rows waits for them and then moves on. A new first row starts over,
// except when it is new mail above a reader who has scrolled or paged away from the top: they
// keep their place (the rows in view stay in view) and are told that new mail arrived.
import { computed, ref, watch, type Ref } from 'vue';
import { useI18n } from 'vue-i18n';
import type { MailboxSettings } from '@/data/mailbox-settings';
import type { ListRow } from './list-rows';
import type { MessageListEmit, MessageListValues } from './message-list-props';
import { effectivePageSize, localPageCount, shownRange, totalPageCount } from './paging';
import { pageRangeLabel } from './row-text';
import type { ListViewport } from './use-list-viewport';

export interface ListPagingInputs {
  props: MessageListValues;
  emit: MessageListEmit;
  settings: Readonly<Ref<MailboxSettings>>;
  rows: Readonly<Ref<readonly ListRow[]>>;
  sortedRows: Readonly<Ref<readonly ListRow[]>>;
  viewport: Pick<ListViewport, 'wide' | 'showCount' | 'scroller' | 'scrollTop' | 'viewportHeight' | 'scrollToTop'>;
  /** The height of one row, to keep the rows in view where they are when rows arrive above them. */
  rowHeight: Readonly<Ref<number>>;
}

/** How close to the end, in pixels, an infinite list shows its next page. */
const NEXT_PAGE_MARGIN = 200;
/** How close to the end, in pixels, more rows are asked of the service. */
const LOAD_MORE_MARGIN = 600;

export function useListPaging({ props, emit, settings, rows, sortedRows, viewport, rowHeight }: ListPagingInputs) {
  const { wide, showCount, scroller, scrollTop, viewportHeight, scrollToTop } = viewport;
  const { t, locale } = useI18n();
  const page = ref(1);
  const pendingAdvance = ref(false);
  /** How many conversations arrived above a reader who kept their place (0: none to tell of). */
  const arrivedAbove = ref(0);
  const pageSize = computed(() => effectivePageSize(settings.value.pageSize));
  const infinite = computed(() => !wide.value || props.infiniteList);
  const localPages = computed(() => localPageCount(sortedRows.value.length, pageSize.value));
  const totalPages = computed(() =>
    totalPageCount(sortedRows.value.length, pageSize.value, props.serverTotalCount, props.hasMoreOnServer),
  );
  const shownRows = computed(() => {
    const { start, end } = shownRange(page.value, pageSize.value, sortedRows.value.length, infinite.value);
    return sortedRows.value.slice(start, end);
  });
  const rangeLabel = computed(() =>
    pageRangeLabel({
      page: page.value,
      pageSize: pageSize.value,
      rows: sortedRows.value.length,
      serverTotalCount: props.serverTotalCount,
      hasMoreOnServer: props.hasMoreOnServer,
    }, t, locale.value),
  );
  const countVisible = computed(
    () => showCount.value && rows.value.length > 0 && (props.infiniteList || (props.serverTotalCount ?? 0) > 0),
  );
  const nextDisabled = computed(() => page.value >= totalPages.value && !props.hasMoreOnServer);
  const lastPageShown = computed(() => page.value >= totalPages.value);

  function nextPage(): void {
    if (page.value < localPages.value) {
      page.value += 1;
      scrollToTop();
    } else if (props.hasMoreOnServer && !props.loadingMore) {
      pendingAdvance.value = true;
      emit('load-more');
    }
  }
  function previousPage(): void {
    if (page.value > 1) {
      page.value -= 1;
      scrollToTop();
      if (page.value === 1) arrivedAbove.value = 0;
    }
  }

  watch(
    () => sortedRows.value.length,
    (length) => {
      if (pendingAdvance.value && length > page.value * pageSize.value) {
        pendingAdvance.value = false;
        page.value += 1;
        scrollToTop();
      }
    },
  );
  watch(
    () => props.loadingMore,
    (loading) => {
      if (!loading) pendingAdvance.value = false;
    },
  );
  function backToTop(): void {
    page.value = 1;
    pendingAdvance.value = false;
    arrivedAbove.value = 0;
    scrollToTop();
  }

  const firstIds = () => [props.threads[0]?.threadId ?? null, sortedRows.value[0]?.thread.threadId ?? null] as const;
  watch(firstIds, ([first], previous) => {
    if (first === previous?.[0]) return;
    const [, previousTop] = previous ?? [null, null];
    // Rows that arrived above the row that was on top, in the order the list shows.
    const above = previousTop === null ? -1 : sortedRows.value.findIndex((row) => row.thread.threadId === previousTop);
    const away = page.value > 1 || scrollTop.value > 0;
    if (above < 0 || !away) {
      backToTop();
      return;
    }
    arrivedAbove.value += above;
    // Scrolled within the first page (or an endless list): the rows in view move down by what
    // arrived, so the scroll moves with them.
    const element = scroller.value;
    if (above > 0 && element && (infinite.value || page.value === 1)) {
      element.scrollTop += above * rowHeight.value;
      scrollTop.value = element.scrollTop;
    }
  });

  function onScroll(): void {
    const element = scroller.value;
    if (!element) return;
    scrollTop.value = element.scrollTop;
    viewportHeight.value = element.clientHeight || viewportHeight.value;
    if (element.scrollTop <= 0 && page.value === 1) arrivedAbove.value = 0;
    const remaining = element.scrollHeight - element.scrollTop - element.clientHeight;
    if (infinite.value && remaining < NEXT_PAGE_MARGIN && page.value < totalPages.value) {
      page.value += 1;
    }
    if (
      props.hasMoreOnServer &&
      !props.loadingMore &&
      (infinite.value || lastPageShown.value) &&
      remaining < LOAD_MORE_MARGIN
    ) {
      emit('load-more');
    }
  }

  return { page, shownRows, rangeLabel, countVisible, nextDisabled, lastPageShown, nextPage, previousPage, onScroll, arrivedAbove, backToTop };
}
