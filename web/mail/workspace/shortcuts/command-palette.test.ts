import { describe, expect, it, vi } from 'vitest';
import {
  filterPaletteCommands,
  isPaletteChord,
  matchesCommandQuery,
  moveHighlight,
  nextDensity,
  nextReadingPane,
  paletteCommands,
  useCommandPalette,
  type PaletteContext,
} from './command-palette';
import { splitShortcutKeys } from './shortcut-help';

function context(overrides: Partial<PaletteContext> = {}) {
  const log: unknown[][] = [];
  const ctx: PaletteContext = {
    labels: [{ slug: 'travel', displayName: 'Travel' }],
    accounts: [{ email: 'me@x.test', name: 'Me' }, { email: 'ops@x.test', name: '' }],
    activeEmail: 'ME@x.test',
    settings: {},
    compose: () => void log.push(['compose']),
    emit: {
      goFolder: (slug) => void log.push(['go-folder', slug]),
      goLabel: (slug) => void log.push(['go-label', slug]),
      refresh: () => void log.push(['refresh']),
      toggleSplitView: () => void log.push(['toggle-split-view']),
      toggleDensity: () => void log.push(['toggle-density']),
      toggleConversationView: () => void log.push(['toggle-conversation-view']),
      openKeyboardHelp: () => void log.push(['open-keyboard-help']),
      search: (query) => void log.push(['search', query]),
    },
    navigate: (query) => void log.push(['navigate', query]),
    saveSetting: (patch) => {
      log.push(['save', patch]);
      Object.assign(ctx.settings, patch);
    },
    switchAccount: (email) => {
      log.push(['switch', email]);
      return email !== 'gone@x.test';
    },
    reload: () => void log.push(['reload']),
    signOut: async (email) => void log.push(['sign-out', email]),
    toLogin: () => void log.push(['login']),
    ...overrides,
  };
  return { ctx, log };
}

const byId = (ctx: PaletteContext, id: string) => paletteCommands(ctx).find((command) => command.id === id)!;

describe('palette commands', () => {
  it('lists compose, folders, labels, settings, view toggles, help, other accounts and sign-out in that order', () => {
    const ids = paletteCommands(context().ctx).map((command) => command.id);
    expect(ids.slice(0, 12)).toEqual([
      'compose', 'go-inbox', 'go-sent', 'go-drafts', 'go-snoozed', 'go-archive', 'go-trash', 'go-spam', 'go-starred', 'go-important', 'go-scheduled', 'go-label-travel',
    ]);
    expect(ids.slice(12, 23)).toEqual(['profile', 'signatures', 'lookfeel', 'composing', 'inbox', 'labels', 'rules', 'forwarding', 'keyboard', 'data', 'advanced'].map((key) => `settings-${key}`));
    expect(ids.slice(23)).toEqual(['refresh', 'toggle-split', 'toggle-density', 'toggle-conversation', 'open-keyboard-help', 'switch-ops@x.test', 'sign-out']);
  });

  it.each([
    ['go-sent', [['go-folder', 'sent'], ['navigate', { folder: 'sent' }]]],
    ['go-label-travel', [['go-label', 'travel'], ['navigate', { label: 'travel' }]]],
    // The service has no Important folder: importance is its label.
    ['go-important', [['go-label', 'important'], ['navigate', { label: 'important' }]]],
    ['settings-keyboard', [['navigate', { tool: 'settings', settingsSection: 'keyboard' }]]],
    ['refresh', [['refresh']]],
    ['open-keyboard-help', [['open-keyboard-help']]],
    ['switch-ops@x.test', [['switch', 'ops@x.test'], ['reload']]],
    ['sign-out', [['sign-out', 'ME@x.test'], ['login']]],
    ['compose', [['compose']]],
  ])('%s does %j', async (id, expected) => {
    const { ctx, log } = context();
    await byId(ctx, id).run();
    expect(log).toEqual(expected);
  });

  it('does not reload when the account store does not know the account', () => {
    const { ctx, log } = context({ accounts: [{ email: 'gone@x.test' }], activeEmail: 'me@x.test' });
    void byId(ctx, 'switch-gone@x.test').run();
    expect(log).toEqual([['switch', 'gone@x.test']]);
  });

  it('labels accounts by name, else address, and offers no sign-out without an active account', () => {
    const { ctx } = context({ activeEmail: null });
    const commands = paletteCommands(ctx);
    expect(commands.find((command) => command.id === 'switch-me@x.test')?.label).toBe('Switch to Me');
    expect(commands.find((command) => command.id === 'switch-ops@x.test')).toMatchObject({ label: 'Switch to ops@x.test', sublabel: 'ops@x.test' });
    expect(commands.some((command) => command.id === 'sign-out')).toBe(false);
  });

  it('"Toggle Split view" three times returns the reading pane to none', () => {
    const { ctx, log } = context();
    for (let turn = 0; turn < 3; turn += 1) void byId(ctx, 'toggle-split').run();
    expect(log.filter(([kind]) => kind === 'save')).toEqual([
      ['save', { readingPane: 'right' }],
      ['save', { readingPane: 'below' }],
      ['save', { readingPane: 'none' }],
    ]);
    expect(log.filter(([kind]) => kind === 'toggle-split-view')).toHaveLength(3);
  });

  it.each([
    [nextReadingPane, undefined, 'right'],
    [nextReadingPane, 'below', 'none'],
    [nextReadingPane, 'sideways', 'right'],
    [nextDensity, undefined, 'comfortable'],
    [nextDensity, 'comfortable', 'compact'],
    [nextDensity, 'compact', 'default'],
  ])('%o after %j is %j', (next, value, expected) => expect(next(value)).toBe(expected));

  it('flips conversation view from its current value', () => {
    const { ctx, log } = context({ settings: { conversationView: true } });
    void byId(ctx, 'toggle-conversation').run();
    void byId(ctx, 'toggle-density').run();
    expect(log).toEqual([['save', { conversationView: false }], ['toggle-conversation-view'], ['save', { density: 'comfortable' }], ['toggle-density']]);
  });
});

describe('matching and ranking', () => {
  const command = { label: 'Go to Inbox', sublabel: undefined, keywords: 'navigate open folder inbox' };

  it.each([
    ['', true],
    ['   ', true],
    ['INBOX', true],
    ['gti', true],
    ['  folder ', true],
    ['xyz', false],
    ['xnbi', false],
  ])('"%s" matches "Go to Inbox": %s', (query, matches) => expect(matchesCommandQuery(command, query)).toBe(matches));

  it('matches the sublabel too', () => {
    expect(matchesCommandQuery({ label: 'Switch to Ops', sublabel: 'ops@x.test', keywords: 'account' }, 'x.test')).toBe(true);
  });

  it('keeps list order and appends a mail search for the trimmed text', () => {
    const { ctx, log } = context();
    const search = vi.fn();
    const shown = filterPaletteCommands(paletteCommands(ctx), ' gti ', search);
    expect(shown[0].id).toBe('go-inbox');
    expect(shown.at(-1)).toMatchObject({ id: 'search-mail', label: 'Search mail: "gti"', kbd: ['/'] });
    void shown.at(-1)!.run();
    expect(search).toHaveBeenCalledWith('gti');
    expect(log).toEqual([]);
  });

  it('shows every command and no search for an empty text', () => {
    const { ctx } = context();
    const all = paletteCommands(ctx);
    expect(filterPaletteCommands(all, '', vi.fn())).toEqual(all);
  });

  it('offers only the search when nothing else matches', () => {
    expect(filterPaletteCommands(paletteCommands(context().ctx), 'qqqq', vi.fn()).map((entry) => entry.id)).toEqual(['search-mail']);
  });

  it.each([
    [0, -1, 5, 4],
    [4, 1, 5, 0],
    [2, 1, 5, 3],
    [0, 1, 0, 0],
  ] as const)('from row %s, step %s of %s rows lands on %s', (from, step, count, to) => expect(moveHighlight(from, step, count)).toBe(to));
});

describe('palette state and chord', () => {
  it('opens with a query, toggles and closes empty', () => {
    const palette = useCommandPalette();
    palette.open('from:ada');
    expect([palette.isOpen.value, palette.initialQuery.value]).toEqual([true, 'from:ada']);
    palette.toggle();
    expect([palette.isOpen.value, palette.initialQuery.value]).toEqual([false, '']);
    palette.toggle();
    expect([palette.isOpen.value, palette.initialQuery.value]).toEqual([true, '']);
    palette.close();
    expect(palette.isOpen.value).toBe(false);
  });

  it.each([
    [{ key: 'k', ctrlKey: true, metaKey: false }, true],
    [{ key: 'K', ctrlKey: true, metaKey: false }, true],
    [{ key: 'k', ctrlKey: false, metaKey: true }, true],
    [{ key: 'k', ctrlKey: false, metaKey: false }, false],
    [{ key: 'j', ctrlKey: true, metaKey: false }, false],
  ])('%j is the palette chord: %s', (event, chord) => expect(isPaletteChord(event)).toBe(chord));
});

describe('keyboard help keys', () => {
  it.each([
    ['g then i', [['key', 'g'], ['word', 'then'], ['key', 'i']]],
    ['o or Enter', [['key', 'o'], ['word', 'or'], ['key', 'Enter']]],
    ['+ or =', [['key', '+'], ['word', 'or'], ['key', '=']]],
    ['Shift+i', [['key', 'Shift+i']]],
  ])('%s splits into %j', (keys, parts) => {
    expect(splitShortcutKeys(keys).map((part) => [part.kind, part.text])).toEqual(parts);
  });
});
