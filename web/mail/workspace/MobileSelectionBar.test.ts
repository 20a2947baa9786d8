import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { message } from '@/data/offline/test-fixture';
import { i18n } from '@/i18n';
import { emptyFolderList } from './folders';
import MobileSelectionBar from './MobileSelectionBar.vue';

const at = '2026-03-01T09:00:00Z';

function mountBar(activeFolder: string, starred: boolean[]) {
  const messages = starred.map((isStarred, index) => message(`m${index}`, activeFolder, at, { isStarred }));
  return mount(MobileSelectionBar, {
    props: {
      selectedIds: messages.map((entry) => entry._id),
      messages,
      activeFolder,
      folders: emptyFolderList(),
      customFolders: [{ name: 'Client Work', slug: 'client-work', count: 0 }],
      mailboxId: 'mbx',
    },
    global: { plugins: [i18n] },
  });
}

describe('the selection bar below 768 px', () => {
  it.each([
    { folder: 'inbox', actions: ['archive', 'delete', 'spam'] },
    { folder: 'trash', actions: ['restore', 'delete'] },
    { folder: 'spam', actions: ['not-spam', 'delete'] },
  ])('offers the actions of $folder', ({ folder, actions }) => {
    const shown = mountBar(folder, [false]).findAll('button[data-action]').map((button) => button.attributes('data-action'));
    for (const action of ['archive', 'restore', 'not-spam', 'spam']) expect(shown.includes(action)).toBe(actions.includes(action));
  });

  it.each([
    { starred: [true, false, false], ids: ['m1', 'm2'], value: true },
    { starred: [true, true], ids: ['m0', 'm1'], value: false },
  ])('stars the unstarred ones, or unstars all when all are starred ($starred)', async ({ starred, ids, value }) => {
    const bar = mountBar('inbox', starred);
    await bar.find('[data-action="star"]').trigger('click');
    expect(bar.emitted('star')).toEqual([[ids, value]]);
  });

  it('moves to any folder but the active one, drafts, scheduled and sent', async () => {
    const bar = mountBar('archive', [false]);
    await bar.find('[data-action="move"]').trigger('click');
    const targets = bar.findAll('[data-testid="move-sheet"] [data-folder]').map((row) => row.attributes('data-folder'));
    expect(targets).toEqual(['inbox', 'spam', 'trash', 'client-work']);
    await bar.find('[data-folder="client-work"]').trigger('click');
    expect(bar.emitted('move')).toEqual([['client-work']]);
    expect(bar.find('[data-testid="move-sheet"]').exists()).toBe(false);
  });
});
