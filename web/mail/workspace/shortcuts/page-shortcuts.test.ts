import { describe, expect, it, vi } from 'vitest';
import { message } from '@/data/offline/test-fixture';
import type { MailThread } from '../grouping';
import { createShortcutResponders, type ShortcutActions, type ShortcutView } from './page-shortcuts';

const row = (id: string): MailThread => {
  const latest = message(id, 'inbox', '2026-03-01T00:00:00Z');
  return { threadId: id, messages: [latest], latest, count: 1, hasUnread: false, hasStarred: false, hasAttachments: false, hasDraft: false, participants: [] };
};

function setup(state: { open?: string | null; selected?: string[]; startReply?: boolean; tool?: string } = {}) {
  const log: unknown[][] = [];
  const rows = ['r1', 'r2', 'r3'].map(row);
  const view: ShortcutView = {
    viewingThread: state.open ?? null,
    activeTool: state.tool ?? '',
    viewingThreadMessages: state.open ? [message('old', 'inbox', '2026-01-01T00:00:00Z'), message(state.open, 'inbox', '2026-03-01T00:00:00Z')] : [],
    selectedMessages: state.selected ?? [],
    threadedMessages: rows,
    setSelection: (ids) => void log.push(['select', ...ids]),
  };
  const actions: ShortcutActions = {
    archiveOpenThread: async () => void log.push(['archive-open']),
    deleteOpenThread: async () => void log.push(['delete-open']),
    spamOpenThread: async () => void log.push(['spam-open']),
    runBulkAction: async (action, ids) => void log.push(['bulk', action, ...ids]),
    openMessage: (id) => void log.push(['open', id]),
    applyLabel: async (id, slug) => void log.push(['apply', id, slug]),
    removeLabel: async (id, slug) => void log.push(['remove', id, slug]),
    selectionMessageIds: () => ['m-all'],
    starRows: async (ids) => void log.push(['star', ...ids]),
    togglePalette: () => void log.push(['palette']),
    ...(state.startReply ? { startReply: (first, mode) => void log.push([mode, first._id]) } : {}),
  };
  const { responders, onPaletteChord } = createShortcutResponders(() => view, actions);
  return { log, responders, onPaletteChord };
}

describe('the page answers shortcut events', () => {
  it.each([
    ['archive', { open: 'r2' }, [['archive-open']]],
    ['archive', { selected: ['r1'] }, [['bulk', 'archive', 'm-all']]],
    ['archive', {}, []],
    ['delete', { open: 'r2' }, [['delete-open']]],
    ['delete', { selected: ['r1'] }, [['bulk', 'delete', 'm-all']]],
    ['spam', { open: 'r2', selected: ['r1'] }, [['spam-open']]],
    ['spam', { selected: ['r1'] }, [['bulk', 'spam', 'm-all']]],
    ['open', { selected: ['r3', 'r1'] }, [['open', 'r3']]],
    ['open', {}, []],
    ['star', { selected: ['r1', 'r3'] }, [['star', 'r1', 'r3']]],
    ['mark-read', { selected: ['r1'] }, [['bulk', 'read', 'm-all']]],
    ['mark-unread', { selected: ['r1'] }, [['bulk', 'unread', 'm-all']]],
    ['mark-read', {}, []],
    ['important', { selected: ['r1', 'r2'] }, [['apply', 'r1', 'important'], ['apply', 'r2', 'important']]],
    ['not-important', { selected: ['r2'] }, [['remove', 'r2', 'important']]],
    ['reply', { open: 'r2', startReply: true }, [['reply', 'r2']]],
    ['reply-all', { open: 'r2', startReply: true }, [['reply-all', 'r2']]],
    ['forward', { open: 'r2', startReply: true }, [['forward', 'r2']]],
    ['reply', { open: 'r2' }, []],
    // A tool covers the list: its selection is out of sight and left alone.
    ['archive', { selected: ['r1'], tool: 'calendar' }, []],
    ['delete', { selected: ['r1'], tool: 'settings' }, []],
    ['star', { selected: ['r1'], tool: 'contacts' }, []],
    ['archive', { open: 'r2', tool: 'calendar' }, [['archive-open']]],
  ] as const)('%s with %j does %j', (action, state, expected) => {
    const { log, responders } = setup(state as Parameters<typeof setup>[0]);
    responders[action]?.();
    expect(log).toEqual(expected);
  });

  it.each([
    ['next', {}, [['select', 'r1']]],
    ['prev', {}, [['select', 'r1']]],
    ['next', { selected: ['r1'] }, [['select', 'r2']]],
    ['next', { selected: ['r3'] }, [['select', 'r3']]],
    ['prev', { selected: ['r2'] }, [['select', 'r1']]],
    ['next', { open: 'r2' }, [['open', 'r3']]],
    ['prev', { open: 'r2' }, [['open', 'r1']]],
    ['prev', { open: 'r1' }, []],
  ] as const)('%s with %j does %j', (action, state, expected) => {
    const { log, responders } = setup(state as Parameters<typeof setup>[0]);
    responders[action]?.();
    expect(log).toEqual(expected);
  });

  it('toggles the palette on Ctrl+K or Cmd+K, even from a field', () => {
    const { log, onPaletteChord } = setup();
    const input = document.createElement('input');
    for (const init of [{ key: 'k', ctrlKey: true }, { key: 'K', metaKey: true }, { key: 'k' }]) {
      const event = new KeyboardEvent('keydown', { ...init, cancelable: true });
      Object.defineProperty(event, 'target', { value: input });
      onPaletteChord(event);
      expect(event.defaultPrevented).toBe(Boolean(init.ctrlKey || init.metaKey));
    }
    expect(log).toEqual([['palette'], ['palette']]);
    vi.restoreAllMocks();
  });
});
