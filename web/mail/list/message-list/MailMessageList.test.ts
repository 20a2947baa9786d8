import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import { nextTick } from 'vue';
import { i18n } from '@/i18n';
import { useDesktopLayout } from '@/app/layout';
import { useMailboxSettings } from '@/data/mailbox-settings';
import type { MailMessage } from '@/data/offline';
import { buildThread, type MailThread } from '@/mail/workspace/grouping';
import { PullToRefresh, SnoozePicker, SwipeRow } from '@/mail/list/triage';
import MailMessageList from './MailMessageList.vue';
import { THREADS_TRANSFER_TYPE } from './row-drag';

function message(id: string, overrides: Partial<MailMessage> = {}): MailMessage {
  return {
    _id: id,
    mailboxId: 'mb',
    folder: 'inbox',
    messageId: `<${id}@test>`,
    fromAddress: `${id}@example.com`,
    fromName: `Sender ${id}`,
    toAddresses: ['me@example.com'],
    subject: `Subject ${id}`,
    preview: 'Preview',
    hasAttachments: false,
    labelSlugs: [],
    isImportant: false,
    attachmentCount: 0,
    sizeBytes: 100,
    isRead: true,
    isStarred: false,
    isSpam: false,
    inReplyTo: '',
    isDraft: false,
    hasDraft: false,
    receivedAt: new Date(Date.UTC(2026, 0, 1) - Number(id.replace(/\D/g, '') || 0) * 60_000).toISOString(),
    createdAt: '2026-01-01T00:00:00.000Z',
    ...overrides,
  };
}

/** Rows r0..r{n-1}; row i is a conversation of `size(i)` messages whose latest id is r{i}. */
function threads(count: number, size: (index: number) => number = () => 1): MailThread[] {
  return Array.from({ length: count }, (_, index) => {
    const messages = Array.from({ length: size(index) }, (_, k) => message(k === 0 ? `r${index}` : `r${index}-old${k}`));
    return buildThread(`t${index}`, messages, false);
  });
}

const mounted: VueWrapper[] = [];
function mountList(props: Record<string, unknown> = {}) {
  const wrapper = mount(MailMessageList, {
    props: { threads: threads(10), mailboxId: 'mb', activeFolder: 'inbox', ...props },
    global: { plugins: [i18n] },
    attachTo: document.body,
  });
  mounted.push(wrapper);
  return wrapper;
}

const rowAt = (wrapper: VueWrapper, index: number) => wrapper.findAll('.message-row')[index];
const rowIds = (wrapper: VueWrapper) => wrapper.findAll('.message-row').map((row) => row.attributes('data-row-id') ?? '');

beforeEach(() => {
  localStorage.clear();
  useDesktopLayout().setLayout('standard');
});
afterEach(() => {
  mounted.splice(0).forEach((wrapper) => wrapper.unmount());
});

describe('selection', () => {
  it('opens on a plain click, toggles once a selection exists, and selects one row on Shift-click', async () => {
    const wrapper = mountList({ threads: threads(3, (i) => (i === 0 ? 3 : 1)) });
    await rowAt(wrapper, 0).trigger('click');
    expect(wrapper.emitted('open-email')).toEqual([['r0']]);
    await rowAt(wrapper, 1).trigger('click', { shiftKey: true });
    expect(wrapper.emitted('select-range')).toEqual([[['r1'], ['r1']]]);
    await wrapper.setProps({ selectedMessages: ['r1'] });
    await rowAt(wrapper, 0).trigger('click');
    // The whole conversation goes with the row.
    expect(wrapper.emitted('toggle-select')).toEqual([['r0', ['r0', 'r0-old1', 'r0-old2']]]);
  });

  it('selects the range between the anchor checkbox and a Shift-clicked one, in screen order', async () => {
    const wrapper = mountList();
    await rowAt(wrapper, 7).find('.message-row-checkbox').trigger('click');
    await rowAt(wrapper, 3).find('.message-row-checkbox').trigger('click', { shiftKey: true });
    expect(wrapper.emitted('toggle-select')).toEqual([['r7', ['r7']]]);
    const range = ['r3', 'r4', 'r5', 'r6', 'r7'];
    expect(wrapper.emitted('select-range')).toEqual([[range, range]]);
  });

  it('selects the rows on screen from the header box, clears it when the selection empties, and offers the folder', async () => {
    const wrapper = mountList({ totalMessageCount: 40 });
    const box = wrapper.find('.list-select-all');
    await box.setValue(true);
    expect(wrapper.emitted('select-all')![0]).toEqual([rowIds(wrapper)]);
    await wrapper.setProps({ selectedMessages: rowIds(wrapper) });
    expect(wrapper.find('.list-selection-banner').text()).toContain('All 10 on this page selected.');
    await wrapper.find('.list-selection-banner button').trigger('click');
    expect(wrapper.emitted('select-all-folder')).toHaveLength(1);
    await wrapper.setProps({ selectedMessages: [] });
    expect((box.element as HTMLInputElement).checked).toBe(false);
  });

  it('sends every message of the selected conversations with a bulk action', async () => {
    const wrapper = mountList({ threads: threads(4, (i) => i + 1), selectedMessages: ['r1', 'r2'] });
    await wrapper.find('.list-bulk[data-action="archive"]').trigger('click');
    expect(wrapper.emitted('bulk-action')).toEqual([['archive', ['r1', 'r1-old1', 'r2', 'r2-old1', 'r2-old2']]]);
  });

  it('offers restore in trash and not-spam in spam instead of archive', async () => {
    const wrapper = mountList({ selectedMessages: ['r1'], activeFolder: 'trash' });
    const actions = () => wrapper.findAll('.list-bulk').map((b) => b.attributes('data-action'));
    expect(actions()).toEqual(['read', 'unread', 'restore', 'delete']);
    await wrapper.setProps({ activeFolder: 'spam' });
    expect(actions()).toEqual(['read', 'unread', 'not-spam', 'delete']);
  });
});

describe('paging', () => {
  it('pages through loaded rows, then asks the service and moves on once the rows arrive', async () => {
    const wrapper = mountList({ threads: threads(120), serverTotalCount: 300, hasMoreOnServer: true });
    const label = () => wrapper.find('.list-count').text();
    expect(label()).toBe('1-50 of 300');
    await wrapper.find('.list-prev').trigger('click');
    expect(label()).toBe('1-50 of 300');
    await wrapper.find('.list-next').trigger('click');
    await wrapper.find('.list-next').trigger('click');
    expect(label()).toBe('101-120 of 300');
    await wrapper.find('.list-next').trigger('click');
    expect(wrapper.emitted('load-more')).toHaveLength(1);
    await wrapper.setProps({ loadingMore: true });
    expect(wrapper.find('.list-loading-more').exists()).toBe(true);
    await wrapper.setProps({ threads: threads(170), loadingMore: false });
    expect(label()).toBe('151-170 of 300');
  });

  it('returns to the first page when the first row changes', async () => {
    const wrapper = mountList({ threads: threads(120) , serverTotalCount: 120 });
    await wrapper.find('.list-next').trigger('click');
    expect(wrapper.find('.list-count').text()).toBe('51-100 of 120');
    await wrapper.setProps({ threads: threads(120).slice(1) });
    expect(wrapper.find('.list-count').text()).toBe('1-50 of 120');
  });

  /** `count` conversations newer than every row of threads(): what a poll brings. */
  const arrivals = (count: number) =>
    Array.from({ length: count }, (_, i) => buildThread(`new${i}`, [message(`n${i}`, { receivedAt: new Date(Date.UTC(2026, 0, 2) + i * 60_000).toISOString() })], false)).reverse();

  it('keeps the page of a reader who paged away when new mail arrives, and says so', async () => {
    const wrapper = mountList({ threads: threads(120), serverTotalCount: 120 });
    await wrapper.find('.list-next').trigger('click');
    expect(wrapper.find('.list-count').text()).toBe('51-100 of 120');
    await wrapper.setProps({ threads: [...arrivals(2), ...threads(120)], serverTotalCount: 122 });
    expect(wrapper.find('.list-count').text()).toBe('51-100 of 122');
    expect(wrapper.find('.list-new-mail').exists()).toBe(true);
    await wrapper.find('.list-new-mail').trigger('click');
    expect(wrapper.find('.list-count').text()).toBe('1-50 of 122');
    expect(wrapper.find('.list-new-mail').exists()).toBe(false);
  });

  it('keeps the rows in view of a reader scrolled down the first page when new mail arrives above them', async () => {
    const wrapper = mountList({ threads: threads(40), infiniteList: true });
    const scroller = wrapper.find('.list-scroller');
    const element = scroller.element as HTMLElement;
    element.scrollTop = 480;
    await scroller.trigger('scroll');
    await wrapper.setProps({ threads: [...arrivals(3), ...threads(40)] });
    // Three rows arrived above: the scroll moves down by their height, so the same rows stay in view.
    const rowHeight = (wrapper.find('.message-row').element as HTMLElement).offsetHeight || 48;
    expect(element.scrollTop).toBe(480 + 3 * rowHeight);
    expect(wrapper.find('.list-new-mail').exists()).toBe(true);
  });

  it('shows new mail in place at the top for a reader at the top, and starts over in another folder', async () => {
    const wrapper = mountList({ threads: threads(120), serverTotalCount: 120 });
    await wrapper.setProps({ threads: [...arrivals(1), ...threads(120)] });
    expect(wrapper.find('.list-new-mail').exists()).toBe(false);
    expect(wrapper.find('.list-count').text()).toMatch(/^1-50 /);
    await wrapper.find('.list-next').trigger('click');
    await wrapper.setProps({ threads: threads(30).map((t) => ({ ...t, threadId: `other-${t.threadId}` })), activeFolder: 'sent' });
    expect(wrapper.find('.list-count').text()).toMatch(/^1-30 /);
    expect(wrapper.find('.list-new-mail').exists()).toBe(false);
  });

  it('shows the end of the folder only on the last page with nothing more on the service', async () => {
    const wrapper = mountList({ threads: threads(60), serverTotalCount: 60 });
    expect(wrapper.find('.list-end').exists()).toBe(false);
    await wrapper.find('.list-next').trigger('click');
    expect(wrapper.find('.list-end').text()).toContain("You're all caught up");
  });

  it('asks for more near the end of an infinite list, not while a page is on its way', async () => {
    const wrapper = mountList({ threads: threads(30), infiniteList: true, hasMoreOnServer: true, loadingMore: true });
    const scroller = wrapper.find('.list-scroller');
    await scroller.trigger('scroll');
    expect(wrapper.emitted('load-more')).toBeUndefined();
    await wrapper.setProps({ loadingMore: false });
    await scroller.trigger('scroll');
    expect(wrapper.emitted('load-more')).toHaveLength(1);
    expect(wrapper.find('.list-count').text()).toBe('30 emails');
  });

  it('keeps a bounded number of row elements while an infinite list of 10,000 rows grows to its end', async () => {
    const store = useMailboxSettings('big');
    store.settings.value = { ...store.settings.value, pageSize: 100 };
    const wrapper = mountList({ threads: threads(10_000), infiniteList: true, mailboxId: 'big' });
    const scroller = wrapper.find('.list-scroller');
    const element = scroller.element as HTMLElement;
    // Each scroll near the end shows one page more; the window stays where the reader is.
    for (let step = 0; step < 100; step += 1) await scroller.trigger('scroll');
    expect(wrapper.find('.list-count').text()).toBe('10000 emails');
    const counts: number[] = [];
    for (const top of [0, 48 * 5_000, 48 * 9_990]) {
      element.scrollTop = top;
      await scroller.trigger('scroll');
      counts.push(wrapper.findAll('.message-row').length);
    }
    expect(Math.min(...counts)).toBeGreaterThan(0);
    expect(Math.max(...counts)).toBeLessThan(100);
    expect(rowAt(wrapper, 0).attributes('data-row-id')).not.toBe('r0');
  }, 30_000);
});

describe('scrolling', () => {
  it('moves the rows in view without looking up any text of the list around them', async () => {
    const wrapper = mountList({ threads: threads(500) });
    await nextTick();
    const scroller = wrapper.find('.list-scroller');
    const element = scroller.element as HTMLElement;
    const lookups: string[] = [];
    i18n.global.setPostTranslationHandler((text, key) => {
      lookups.push(key);
      return text;
    });
    try {
      for (const top of [480, 960, 1_440]) {
        element.scrollTop = top;
        await scroller.trigger('scroll');
      }
      expect(rowIds(wrapper)).toContain('r30');
      expect(lookups).toEqual([]);
    } finally {
      i18n.global.setPostTranslationHandler(null);
    }
  });

  // The window's length depends on where the scroll stops inside a row; a shorter window would
  // take a row element away and the next scroll would build one anew.
  it.each(['standard', 'native'] as const)('hands the same row elements on through scrolls that stop anywhere in a row (%s look)', async (look) => {
    useDesktopLayout().setLayout(look);
    const store = useMailboxSettings('long');
    store.settings.value = { ...store.settings.value, pageSize: 100 };
    const wrapper = mountList({ threads: threads(500), mailboxId: 'long' });
    await nextTick();
    const scroller = wrapper.find('.list-scroller');
    const element = scroller.element as HTMLElement;
    const rowElements = () => wrapper.findAll('.message-row').map((row) => row.element);
    element.scrollTop = 600;
    await scroller.trigger('scroll');
    const first = rowElements();
    const firstIds = rowIds(wrapper);
    for (let step = 1; step <= 12; step += 1) {
      element.scrollTop = 600 + step * 37;
      await scroller.trigger('scroll');
      const now = rowElements();
      expect(now).toHaveLength(first.length);
      expect(now.filter((row) => !first.includes(row))).toEqual([]);
    }
    // The elements were handed other rows.
    expect(rowIds(wrapper).filter((id) => !firstIds.includes(id)).length).toBeGreaterThan(5);
  });

  // Replacing a text node makes the engine build the text's box anew; changing its text does not.
  it.each(['standard', 'native', 'modern'] as const)('changes the texts of a row element handed another row in their own text nodes (%s look)', async (look) => {
    useDesktopLayout().setLayout(look);
    const store = useMailboxSettings('long');
    store.settings.value = { ...store.settings.value, pageSize: 100 };
    const wrapper = mountList({ threads: threads(500, (i) => (i % 3 ? 1 : 2)), mailboxId: 'long', threadingEnabled: true });
    await nextTick();
    const scroller = wrapper.find('.list-scroller');
    const element = scroller.element as HTMLElement;
    const textNodes = (row: Element) => {
      const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
      const nodes: Node[] = [];
      while (walker.nextNode()) nodes.push(walker.currentNode);
      return nodes;
    };
    element.scrollTop = 600;
    await scroller.trigger('scroll');
    const rows = wrapper.findAll('.message-row').map((row) => row.element);
    const before = new Map(rows.map((row) => [row, { id: row.getAttribute('data-row-id'), nodes: textNodes(row) }]));
    element.scrollTop = 600 + 480;
    await scroller.trigger('scroll');
    const handed = rows.filter((row) => row.getAttribute('data-row-id') !== before.get(row)!.id);
    expect(handed.length).toBeGreaterThan(5);
    for (const row of handed) {
      const id = row.getAttribute('data-row-id')!;
      expect(row.textContent).toContain(`Subject ${id}`);
      expect(row.querySelector('.message-row-count')!.textContent).toBe(Number(id.slice(1)) % 3 ? '1' : '2');
      expect(textNodes(row)).toEqual(before.get(row)!.nodes);
    }
  });

  // A row that stays in view through a scroll is not drawn anew for the scroll; it must still
  // follow every change of what the list shows around it.
  const rowById = (wrapper: VueWrapper, id: string) => wrapper.find(`.message-row[data-row-id="${id}"]`);
  type Row = ReturnType<typeof rowById>;
  const changes: [string, Record<string, unknown>, (row: Row) => boolean][] = [
    ['selection', { selectedMessages: ['r11'] }, (row) => row.attributes('aria-selected') === 'true'],
    ['open conversation', { openThreadId: 'r11' }, (row) => row.classes('row-open')],
    ['importance markers', { importanceMarkersEnabled: true }, (row) => row.find('.importance-marker').exists()],
    ['threading', { threadingEnabled: true }, (row) => row.find('.message-row-count').attributes('hidden') === undefined],
    ['folder', { activeFolder: 'drafts' }, (row) => row.text().includes('Draft')],
  ];
  it.each(changes)('a row kept through a scroll follows a change of %s', async (_name, change, shows) => {
    useDesktopLayout().setLayout('native');
    const wrapper = mountList({ threads: threads(60, (i) => (i === 11 ? 2 : 1)).map((thread) => ({ ...thread, latest: { ...thread.latest, toAddresses: [] } })) });
    await nextTick();
    const scroller = wrapper.find('.list-scroller');
    (scroller.element as HTMLElement).scrollTop = 48;
    await scroller.trigger('scroll');
    expect(shows(rowById(wrapper, 'r11'))).toBe(false);
    await wrapper.setProps(change);
    expect(shows(rowById(wrapper, 'r11'))).toBe(true);
  });
});

describe('classic table', () => {
  beforeEach(() => useDesktopLayout().setLayout('classic'));

  it('sorts by a head click, flips on the second and stores the sort per mailbox', async () => {
    const list = threads(3);
    list[0].latest.subject = 'Re: charlie';
    list[1].latest.subject = 'alpha';
    list[2].latest.subject = 'Bravo';
    const wrapper = mountList({ threads: list });
    const subjectHead = wrapper.find('.classic-head-cell[data-column="subject"] .classic-sort');
    await subjectHead.trigger('click');
    expect(rowIds(wrapper)).toEqual(['r1', 'r2', 'r0']);
    expect(localStorage.getItem('velmora.classicSort.mb')).toBe('{"col":"subject","dir":"asc"}');
    await subjectHead.trigger('click');
    expect(rowIds(wrapper)).toEqual(['r0', 'r2', 'r1']);
    await wrapper.setProps({ mailboxId: 'other' });
    expect(rowIds(wrapper)).toEqual(['r0', 'r1', 'r2']);
  });

  it('resizes a column by its divider, storing the width once on release, and does not sort meanwhile', async () => {
    const wrapper = mountList();
    const grab = wrapper.find('.classic-head-cell[data-column="correspondents"] .classic-resize-grab');
    await grab.trigger('mousedown', { clientX: 500 });
    expect(document.body.style.cursor).toBe('col-resize');
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 540 }));
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 560 }));
    await nextTick();
    expect(localStorage.getItem('velmora.classicColumns')).toBeNull();
    await wrapper.find('.classic-head-cell[data-column="subject"] .classic-sort').trigger('click');
    window.dispatchEvent(new MouseEvent('mouseup', { clientX: 560 }));
    await nextTick();
    expect(JSON.parse(localStorage.getItem('velmora.classicColumns')!)).toEqual({ correspondents: 212, date: 120 });
    expect(document.body.style.cursor).toBe('');
    expect(localStorage.getItem('velmora.classicSort.mb')).toBeNull();
    expect(wrapper.find('.message-row-table [data-column="correspondents"]').attributes('style')).toContain('width: 212px');
  });

  it('moves a dropped head before its target and stores the order', async () => {
    const wrapper = mountList();
    const transfer = fakeTransfer();
    await wrapper.find('.classic-head-cell[data-column="subject"]').trigger('dragstart', { dataTransfer: transfer });
    await wrapper.find('.classic-head-cell[data-column="date"]').trigger('dragover', { dataTransfer: transfer });
    expect(wrapper.find('.classic-head-cell[data-column="date"]').classes()).toContain('classic-drop-target');
    await wrapper.find('.classic-head-cell[data-column="date"]').trigger('drop', { dataTransfer: transfer });
    const heads = wrapper.findAll('.classic-head-cell').map((head) => head.attributes('data-column'));
    expect(heads).toEqual(['correspondents', 'subject', 'date']);
    expect(localStorage.getItem('velmora.classicColumns.order')).toBe('["correspondents","subject","date"]');
  });
});

function fakeTransfer() {
  const data = new Map<string, string>();
  return {
    data,
    effectAllowed: 'none',
    dropEffect: 'none',
    setData: (type: string, value: string) => void data.set(type, value),
    getData: (type: string) => data.get(type) ?? '',
    setDragImage: () => undefined,
  };
}

describe('row actions carry the whole conversation', () => {
  it('drags every message of the selected conversations with a pill counting conversations', async () => {
    const wrapper = mountList({ threads: threads(4, (i) => (i === 2 ? 2 : 1)), selectedMessages: ['r0', 'r2'] });
    const transfer = fakeTransfer();
    // The grip is there once the pointer is on the row, as it is before any drag.
    await rowAt(wrapper, 2).trigger('mouseenter');
    await rowAt(wrapper, 2).find('.message-row-grip').trigger('dragstart', { dataTransfer: transfer });
    expect(JSON.parse(transfer.data.get(THREADS_TRANSFER_TYPE)!)).toEqual(['r0', 'r2', 'r2-old1']);
    expect(transfer.data.get('text/plain')).toBe('r0,r2,r2-old1');
    const pill = [...document.body.children].find((el) => el.textContent === 'Move 2 conversations');
    expect(pill).toBeDefined();
    await rowAt(wrapper, 2).find('.message-row-grip').trigger('dragend');
    expect(pill!.isConnected).toBe(false);

    await rowAt(wrapper, 3).trigger('mouseenter');
    await rowAt(wrapper, 3).find('.message-row-grip').trigger('dragstart', { dataTransfer: transfer });
    expect(transfer.data.get('text/plain')).toBe('r3');
  });

  it('clears a conversation star shown for an older message on every message of the row', async () => {
    const list = [buildThread('t0', [message('r0'), message('r0-old1', { isStarred: true })], false)];
    const wrapper = mountList({ threads: list, threadingEnabled: true });
    await wrapper.find('.message-row .multi-star-button, .message-row [aria-pressed]').trigger('click');
    expect(wrapper.emitted('set-star-variant')).toEqual([['r0', null, ['r0', 'r0-old1']]]);
  });

  it('keeps the hover actions of a pointed row while the list gives it anew, and drops them when it shows another conversation', async () => {
    const list = threads(3, () => 1);
    const wrapper = mountList({ threads: list });
    await rowAt(wrapper, 1).trigger('mouseenter');
    expect(rowAt(wrapper, 1).find('.message-row-hover').exists()).toBe(true);
    // A refresh or a pending mark elsewhere builds every row again: the pointer is still there.
    await wrapper.setProps({ threads: list.map((thread) => ({ ...thread, messages: thread.messages.map((m) => ({ ...m })) })) });
    expect(rowAt(wrapper, 1).find('.message-row-hover').exists()).toBe(true);
    // The same element now shows another conversation: the pointer has not been on that one.
    await wrapper.setProps({ threads: [list[0], list[2]] });
    expect(rowAt(wrapper, 1).attributes('data-row-id')).toBe('r2');
    expect(rowAt(wrapper, 1).find('.message-row-hover').exists()).toBe(false);
  });

  it('hovers archive, read state, snooze, label and delete; a snooze choice names every message', async () => {
    const list = threads(2, (i) => i + 1);
    const wrapper = mountList({ threads: list, activeFolder: 'archive' });
    expect(rowAt(wrapper, 1).find('.message-row-hover').exists()).toBe(false);
    await rowAt(wrapper, 1).trigger('mouseenter');
    const buttons = rowAt(wrapper, 1).findAll('.message-row-hover button');
    expect(buttons.map((b) => b.attributes('aria-label'))).toEqual(['Restore', 'Mark as unread', 'Snooze', 'Label', 'Delete']);
    await buttons[0].trigger('click');
    expect(wrapper.emitted('quick-action')).toEqual([['unarchive', 'r1', ['r1', 'r1-old1']]]);
    await buttons[2].trigger('click');
    wrapper.findComponent(SnoozePicker).vm.$emit('snooze', '2026-01-02T08:00:00.000Z');
    await nextTick();
    expect(wrapper.emitted('snooze')).toEqual([['r1', '2026-01-02T08:00:00.000Z', ['r1', 'r1-old1']]]);
  });

  it.each([
    ['trash', 'swipe-left', ['delete']],
    ['trash', 'swipe-right', ['restore']],
    ['spam', 'swipe-right', ['not-spam']],
    ['inbox', 'swipe-right', ['unread']],
  ])('in %s a %s sends %j', async (folder, side, action) => {
    const matchMedia = vi.spyOn(window, 'matchMedia').mockImplementation(
      (query: string) => ({ matches: query === '(pointer: coarse)', media: query }) as MediaQueryList,
    );
    const wrapper = mountList({ activeFolder: folder });
    matchMedia.mockRestore();
    await nextTick();
    wrapper.findComponent(SwipeRow).vm.$emit(side);
    await nextTick();
    expect(wrapper.emitted('quick-action')).toEqual([[action[0], 'r0', ['r0']]]);
  });
});

describe('pull to refresh', () => {
  it.each([
    ['after 2.5 s', false],
    ['as soon as loading ends', true],
  ])('asks for a refresh and clears its mark %s', async (_name, loadingEnds) => {
    vi.useFakeTimers();
    const matchMedia = vi.spyOn(window, 'matchMedia').mockImplementation(
      (query: string) => ({ matches: query === '(pointer: coarse)', media: query }) as MediaQueryList,
    );
    const wrapper = mountList({ isLoading: true });
    matchMedia.mockRestore();
    await nextTick();
    wrapper.findComponent(PullToRefresh).vm.$emit('refresh');
    await nextTick();
    const spinning = () => wrapper.find('.list-refresh svg').classes().includes('animate-spin');
    expect(wrapper.emitted('refresh')).toHaveLength(1);
    expect(spinning()).toBe(true);
    if (loadingEnds) await wrapper.setProps({ isLoading: false });
    else {
      vi.advanceTimersByTime(2499);
      await nextTick();
      expect(spinning()).toBe(true);
      vi.advanceTimersByTime(1);
    }
    await nextTick();
    expect(spinning()).toBe(false);
    vi.useRealTimers();
  });
});

describe('keyboard', () => {
  it('moves between rows with the arrows, opens with Enter, selects with Space and deletes with Delete', async () => {
    const wrapper = mountList();
    const grid = wrapper.find('[role="grid"]');
    expect(rowAt(wrapper, 0).attributes('tabindex')).toBe('0');
    await rowAt(wrapper, 0).trigger('keydown', { key: 'ArrowDown' });
    await nextTick();
    expect(rowAt(wrapper, 1).attributes('tabindex')).toBe('0');
    expect(document.activeElement).toBe(rowAt(wrapper, 1).element);
    await grid.trigger('keydown', { key: 'Enter' });
    expect(wrapper.emitted('open-email')).toEqual([['r1']]);
    await grid.trigger('keydown', { key: ' ' });
    expect(wrapper.emitted('toggle-select')).toEqual([['r1', ['r1']]]);
    await grid.trigger('keydown', { key: 'Delete' });
    expect(wrapper.emitted('quick-action')).toEqual([['delete', 'r1', ['r1']]]);
  });

  it('exposes the grid, the selected and the unread rows', () => {
    const list = threads(2);
    list[1].hasUnread = true;
    const wrapper = mountList({ threads: list, selectedMessages: ['r0'] });
    expect(wrapper.find('[role="grid"]').attributes('aria-multiselectable')).toBe('true');
    expect(rowAt(wrapper, 0).attributes('aria-selected')).toBe('true');
    expect(rowAt(wrapper, 1).attributes('aria-label')).toMatch(/^Unread, /);
  });
});

describe('empty states and banners', () => {
  it.each([
    ['label:news', 'No messages with this label', 'Clear filter'],
    ['Label:News', 'No messages with this label', 'Clear filter'],
    ['budget', 'No results for "budget"', 'Clear search'],
  ])('a search for %s shows %s', async (query, title, button) => {
    const wrapper = mountList({ threads: [], searchQuery: query });
    expect(wrapper.find('.list-empty h3').text()).toBe(title);
    await wrapper.find('.list-empty-action').trigger('click');
    expect(wrapper.find('.list-empty-action').text()).toBe(button);
    expect(wrapper.emitted('search')).toEqual([['']]);
  });

  it.each([
    ['inbox', "You're all caught up", 'compose'],
    ['drafts', 'No drafts yet', 'compose'],
    ['trash', 'Trash is empty', null],
    ['junk', 'No spam', null],
    ['projects', 'This folder is empty', null],
  ])('an empty %s shows %s', async (folder, title, action) => {
    const wrapper = mountList({ threads: [], activeFolder: folder });
    expect(wrapper.find('.list-empty h3').text()).toBe(title);
    expect(wrapper.find('.list-empty-action').exists()).toBe(action !== null);
    if (action) {
      await wrapper.find('.list-empty-action').trigger('click');
      expect(wrapper.emitted('compose')).toHaveLength(1);
    }
  });

  it.each([
    ['the service\'s reason', 'Mailbox is locked for maintenance', true],
    ['no reason', '', false],
  ])('a folder that did not load says so with %s, never that it is empty, and Retry refreshes', async (_label, reason, reasonShown) => {
    const wrapper = mountList({ threads: [], activeFolder: 'projects', loadFailure: reason });
    expect(wrapper.find('.list-empty').exists()).toBe(false);
    expect(wrapper.find('[data-testid="load-failed"]').text()).toContain("Couldn't load");
    expect(wrapper.find('[data-testid="load-failed-reason"]').exists()).toBe(reasonShown);
    if (reasonShown) expect(wrapper.find('[data-testid="load-failed-reason"]').text()).toBe(reason);
    await wrapper.find('[data-testid="load-retry"]').trigger('click');
    expect(wrapper.emitted('refresh')).toHaveLength(1);
    // Rows that are there (an earlier copy) still show.
    await wrapper.setProps({ threads: threads(2) });
    expect(wrapper.find('[data-testid="load-failed"]').exists()).toBe(false);
    expect(wrapper.findAll('.message-row')).toHaveLength(2);
  });

  it('shows ten skeleton rows while loading with nothing to show', () => {
    const wrapper = mountList({ threads: [], isLoading: true });
    expect(wrapper.findAll('.list-skeleton > div')).toHaveLength(10);
    expect(wrapper.find('.list-empty').exists()).toBe(false);
  });

  it('offers to empty trash only with rows, and shows a bulk action in flight', async () => {
    const wrapper = mountList({ threads: [], activeFolder: 'trash' });
    expect(wrapper.find('.list-empty-folder').attributes('disabled')).toBeDefined();
    await wrapper.setProps({ threads: threads(2), bulkProgress: { action: 'Archive', current: 1, total: 3 } });
    await wrapper.find('.list-empty-folder').trigger('click');
    expect(wrapper.emitted('empty-folder')).toEqual([['trash']]);
    expect(wrapper.find('.list-bulk-progress').text()).toContain('33% Archive 1 / 3…');
  });
});

describe('the rows drawn follow the scroll area\'s height', () => {
  it('draws the rows a taller scroll area shows, without a window resize or a scroll', async () => {
    const observed: { callback: ResizeObserverCallback; elements: Element[] }[] = [];
    vi.stubGlobal(
      'ResizeObserver',
      class {
        entry: { callback: ResizeObserverCallback; elements: Element[] };
        constructor(callback: ResizeObserverCallback) {
          this.entry = { callback, elements: [] };
          observed.push(this.entry);
        }
        observe(element: Element) {
          this.entry.elements.push(element);
        }
        unobserve() {}
        disconnect() {}
      },
    );
    try {
      const wrapper = mountList({ threads: threads(50) });
      await nextTick();
      const scroller = wrapper.find('.list-scroller').element as HTMLElement;
      Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: 100 });
      window.dispatchEvent(new Event('resize'));
      await nextTick();
      const before = wrapper.findAll('.message-row').length;
      // The divider moves: the scroll area grows to show many more rows.
      Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: 3000 });
      const watcher = observed.find((entry) => entry.elements.includes(scroller));
      watcher?.callback([], {} as ResizeObserver);
      await nextTick();
      expect(watcher).toBeDefined();
      expect(wrapper.findAll('.message-row').length).toBeGreaterThan(before);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
