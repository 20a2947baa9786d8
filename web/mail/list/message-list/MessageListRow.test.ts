import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { message } from '@/data/offline/test-fixture';
import { buildThread } from '@/mail/workspace/grouping';
import MessageListRow, { type RowLook } from './MessageListRow.vue';
import { listRowTexts, type ListRow } from './list-rows';
import { classicCellStyles } from './classic-columns';
import type { ClassicColumn } from './list-preferences';
import type { RowState } from './use-row-bindings';

function rowOf(important: boolean): ListRow {
  const latest = { ...message('r1', 'inbox', '2026-03-01T00:00:00Z'), isImportant: important };
  const thread = buildThread('t1', [latest], false);
  return { thread, id: 'r1', messageIds: ['r1'], label: 'Ann Lee', dateText: 'Mar 1', time: 0, subjectKey: '', correspondentKey: '', starValue: null };
}

const noAction = () => {};
function rowState(look: RowLook, markers: boolean, columnOrder: ClassicColumn[] = []): RowState {
  return {
    look, height: 72, selectedSet: new Set(), focusedIndex: -1, openThreadId: null, threadingEnabled: true, activeFolder: 'inbox',
    starsInUse: [], importanceMarkersEnabled: markers, columnOrder, cellStyles: classicCellStyles({ correspondents: 272, date: 120 }),
    draggable: false, texts: listRowTexts((key, params) => i18n.global.t(key, params ?? {})),
    actions: {
      rowClick: noAction, checkboxClick: noAction, avatarTap: noAction, star: noAction, quick: noAction,
      openSnooze: noAction, openLabel: noAction, dragStart: noAction, dragEnd: noAction, focus: noAction,
    },
  };
}

function mountRow(look: RowLook, important: boolean, markers = true) {
  return mount(MessageListRow, {
    global: { plugins: [i18n] },
    props: { row: rowOf(important), index: 0, state: rowState(look, markers) },
  });
}

describe('the phone row', () => {
  it.each<[RowLook, boolean, boolean, boolean]>([
    ['phone', true, true, true],
    ['phone', false, true, false],
    ['phone', true, false, false],
    ['standard', true, true, true],
  ])('%s, important %s, markers on %s: shows the importance marker %s', (look, important, markers, shown) => {
    const marker = mountRow(look, important, markers).find('.importance-marker');
    expect(marker.exists() && marker.attributes('hidden') === undefined).toBe(shown);
  });

  it('labels the avatar for the row it selects', () => {
    expect(mountRow('phone', false).get('.message-row-avatar').attributes('aria-label')).toBe('Select Ann Lee');
  });
});

describe('a row element handed another conversation', () => {
  // Scrolling hands a drawn row the conversation that entered the window: what it shows must
  // follow, whichever way the marks flip.
  function conversation(id: string, marked: boolean): ListRow {
    const messages = [0, 1, 2].slice(0, marked ? 3 : 1).map((n) => ({
      ...message(`${id}-${n}`, 'inbox', '2026-03-01T00:00:00Z'),
      isImportant: marked,
      hasAttachments: marked,
    }));
    const thread = buildThread(id, messages, false);
    return { thread, id: `${id}-0`, messageIds: messages.map((m) => m._id), label: id, dateText: 'Mar 1', time: 0, subjectKey: '', correspondentKey: '', starValue: marked ? 'red-star' : null };
  }
  const shown = (row: ReturnType<typeof mountRow>, selector: string) => {
    const element = row.find(selector);
    return element.exists() && element.attributes('hidden') === undefined;
  };

  it.each<RowLook>(['standard', 'table', 'cards', 'phone'])('%s: star, importance, count and clip follow the conversation', async (look) => {
    const row = mountRow(look, false);
    await row.setProps({ state: rowState(look, true, ['subject', 'correspondents', 'date']) });
    for (const marked of [true, false, true]) {
      await row.setProps({ row: conversation(marked ? 'a' : 'b', marked) });
      const star = row.get('.multi-star-button');
      expect(star.attributes('aria-pressed')).toBe(String(marked));
      expect(star.attributes('title')).toBe(marked ? 'Red star' : 'Star');
      expect(star.find('path').attributes('fill')).toBe(marked ? '#e53935' : 'none');
      expect(shown(row, '.importance-marker')).toBe(marked);
      expect(shown(row, '.message-row-count')).toBe(marked);
      if (look !== 'cards') expect(shown(row, '.message-row-clip')).toBe(marked);
    }
  });
});

describe('row names filled from texts looked up once', () => {
  const parts = { name: 'Ann {x} $& Lee', subject: 'Re: 100% {done}', date: 'Mar 1' };
  it.each(['en', 'de'])('%s: read, unread and select names read as the catalogue writes them', (locale) => {
    const t = (key: string, params?: Record<string, unknown>) => i18n.global.t(key, params ?? {}, { locale });
    const texts = listRowTexts(t);
    expect(texts.rowLabel({ unread: false, ...parts })).toBe(t('messageList.rowLabel', parts));
    expect(texts.rowLabel({ unread: true, ...parts })).toBe(t('messageList.rowLabelUnread', parts));
    expect(texts.selectRow(parts.name)).toBe(t('list.selectRow', { name: parts.name }));
  });
});
