import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { message } from '@/data/offline/test-fixture';
import { buildThread } from '@/mail/workspace/grouping';
import MessageListRow, { type RowLook } from './MessageListRow.vue';
import { listRowTexts, type ListRow } from './list-rows';

function rowOf(important: boolean): ListRow {
  const latest = { ...message('r1', 'inbox', '2026-03-01T00:00:00Z'), isImportant: important };
  const thread = buildThread('t1', [latest], false);
  return { thread, id: 'r1', messageIds: ['r1'], label: 'Ann Lee', dateText: 'Mar 1', time: 0, subjectKey: '', correspondentKey: '', starValue: null };
}

function mountRow(look: RowLook, important: boolean, markers = true) {
  return mount(MessageListRow, {
    global: { plugins: [i18n] },
    props: {
      row: rowOf(important), look, index: 0, height: 72, selected: false, open: false, focused: false, threadingEnabled: true,
      activeFolder: 'inbox', starsInUse: [], importanceMarkersEnabled: markers, columnOrder: [], gridTemplate: '', draggable: false,
      texts: listRowTexts((key, params) => i18n.global.t(key, params ?? {})),
    },
  });
}

describe('the phone row', () => {
  it.each<[RowLook, boolean, boolean, boolean]>([
    ['phone', true, true, true],
    ['phone', false, true, false],
    ['phone', true, false, false],
    ['standard', true, true, true],
  ])('%s, important %s, markers on %s: shows the importance marker %s', (look, important, markers, shown) => {
    expect(mountRow(look, important, markers).find('.importance-marker').exists()).toBe(shown);
  });

  it('labels the avatar for the row it selects', () => {
    expect(mountRow('phone', false).get('.message-row-avatar').attributes('aria-label')).toBe('Select Ann Lee');
  });
});
