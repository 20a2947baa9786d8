// The baseline: the same rows drawn as plain elements by hand, in the same window of rows
// around the scroll position, with nothing between the data and the DOM.
import type { MailThread } from '@/mail/workspace/grouping';
import { correspondentLabel, formatListDate } from '@/mail/list/message-list/row-text';
import { visibleWindow } from '@/mail/list/message-list/paging';

function span(className: string, text: string): HTMLSpanElement {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = text;
  return element;
}

function drawRow(thread: MailThread, height: number): HTMLElement {
  const row = document.createElement('div');
  row.dataset.rowId = thread.latest._id;
  row.className = 'message-row flex items-center gap-3 border-b border-gray-100 px-3 text-sm';
  row.style.height = `${height}px`;
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.className = 'h-3.5 w-3.5';
  row.append(box, span('w-6 text-gray-400', thread.hasStarred ? '★' : '☆'));
  const name = correspondentLabel(thread, { threadingEnabled: true, activeFolder: 'inbox', draftLabel: 'Draft' });
  row.append(span(`w-44 shrink-0 truncate${thread.hasUnread ? ' font-bold' : ''}`, name));
  const text = document.createElement('span');
  text.className = 'min-w-0 flex-1 truncate';
  text.append(span(thread.hasUnread ? 'font-semibold' : '', thread.latest.subject), span('text-gray-500', ` - ${thread.latest.preview}`));
  row.append(text, span('shrink-0 text-xs text-gray-500 tabular-nums', formatListDate(thread.latest.receivedAt, 'en')));
  return row;
}

export function mountPlainList(host: HTMLElement, threads: readonly MailThread[], height: number): void {
  const scroller = document.createElement('div');
  scroller.className = 'list-scroller h-screen overflow-y-auto';
  const top = document.createElement('div');
  const bottom = document.createElement('div');
  scroller.append(top, bottom);
  host.append(scroller);
  const drawn = new Map<number, HTMLElement>();
  let first = 0;
  let last = 0;

  function update(): void {
    const window = visibleWindow(scroller.scrollTop, scroller.clientHeight, height, threads.length);
    for (const [index, row] of drawn) {
      if (index < window.first || index >= window.last) {
        row.remove();
        drawn.delete(index);
      }
    }
    for (let index = window.first; index < window.last; index += 1) {
      if (drawn.has(index)) continue;
      const row = drawRow(threads[index], height);
      drawn.set(index, row);
      const after = index < first ? drawn.get(first) : undefined;
      scroller.insertBefore(row, after && after.parentNode ? after : bottom);
    }
    ({ first, last } = window);
    top.style.height = `${first * height}px`;
    bottom.style.height = `${(threads.length - last) * height}px`;
  }
  scroller.addEventListener('scroll', update, { passive: true });
  update();
}
