// The message list and the plain baseline on the same rows, each in a full-window layer, with
// the frame driver on the window for the bench. Only the layer being measured is visible.
import { createApp, h } from 'vue';
import { i18n, setLocale } from '@/i18n';
import { useDesktopLayout, type DesktopLayout } from '@/app/layout';
import { MailMessageList } from '@/mail/list/message-list';
import { listLayoutMode, rowHeight } from '@/mail/list/message-list/paging';
import { fixtureThreads } from '../../../e2e/message-list/fixture/rows';
import '../../../e2e/message-list/fixture/fixture.css';
import { restingFrames, scrollFrames } from './frames';
import { mountPlainList } from './plain-list';

type Variant = 'list' | 'plain';
const layers: Partial<Record<Variant, HTMLElement>> = {};

function layer(variant: Variant): HTMLElement {
  const element = document.createElement('div');
  element.className = 'fixed inset-0 flex flex-col bg-white';
  element.dataset.variant = variant;
  document.body.append(element);
  layers[variant] = element;
  return element;
}

function mount(rows: number, look: DesktopLayout): number {
  for (const element of Object.values(layers)) element?.remove();
  useDesktopLayout().setLayout(look);
  setLocale('en');
  const threads = fixtureThreads(rows, Date.now());
  const height = rowHeight(listLayoutMode(look));
  mountPlainList(layer('plain'), threads, height);
  const list = document.createElement('div');
  list.className = 'min-h-0 flex-1';
  layer('list').append(list);
  const props = {
    threads,
    threadingEnabled: true,
    activeFolder: 'inbox',
    mailboxId: 'fixture',
    mailboxEmail: 'me@velmora.test',
    infiniteList: true,
    importanceMarkersEnabled: true,
    totalMessageCount: rows,
    serverTotalCount: rows,
  };
  createApp({ render: () => h(MailMessageList, props) }).use(i18n).mount(list);
  return height;
}

const scroller = (variant: Variant) => layers[variant]!.querySelector<HTMLElement>('.list-scroller')!;
const pause = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Scroll events at the end between two renders: each shows one page more. */
const PAGES_A_RENDER = 100;

/**
 * Infinite scrolling shows one page more near the end: scroll there until every row is in.
 * Several pages come in before the list renders again; one render a page drew the last rows
 * some 2,000 times for 100,000 rows, which on a busy machine took longer than the bench waits.
 */
async function grow(element: HTMLElement): Promise<number> {
  let height = -1;
  while (element.scrollHeight !== height) {
    height = element.scrollHeight;
    element.scrollTop = element.scrollHeight;
    for (let page = 0; page < PAGES_A_RENDER; page += 1) element.dispatchEvent(new Event('scroll'));
    await pause();
  }
  return element.scrollHeight;
}

function show(variant: Variant): void {
  for (const [name, element] of Object.entries(layers)) element!.style.visibility = name === variant ? 'visible' : 'hidden';
}

// The shell's inspector cannot await a promise: each call starts the work and leaves its
// outcome in `result`.
const bench = {
  result: null as unknown,
  call(work: () => Promise<unknown> | unknown): void {
    bench.result = null;
    Promise.resolve()
      .then(work)
      .then(
        (value) => (bench.result = { value }),
        (error: unknown) => (bench.result = { error: String(error) }),
      );
  },
  mount: (rows: number, look: DesktopLayout) => bench.call(async () => {
    const height = mount(rows, look);
    await pause();
    return { height, list: await grow(scroller('list')), plain: scroller('plain').scrollHeight };
  }),
  resting: (frames: number) => bench.call(() => restingFrames(frames)),
  scroll: (variant: Variant, from: number, frames: number, step: number) => bench.call(() => {
    show(variant);
    return scrollFrames(scroller(variant), from, frames, step);
  }),
};
(window as unknown as { messageListBench: typeof bench }).messageListBench = bench;
