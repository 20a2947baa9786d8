// The keyboard help table, and how a row's keys text breaks into caps and joining words.

export interface ShortcutHelpRow {
  keys: string;
  description: string;
}

export interface ShortcutHelpSection {
  title: string;
  rows: ShortcutHelpRow[];
}

const rows = (list: [string, string][]): ShortcutHelpRow[] => list.map(([keys, description]) => ({ keys, description }));

export const shortcutHelpSections: readonly ShortcutHelpSection[] = [
  {
    title: 'Jumping',
    rows: rows([
      ['g then i', 'Go to Inbox'],
      ['g then s', 'Go to Starred'],
      ['g then t', 'Go to Sent'],
      ['g then d', 'Go to Drafts'],
      ['g then a', 'Go to Archive'],
    ]),
  },
  {
    title: 'Threadlist',
    rows: rows([
      ['x', 'Select conversation'],
      ['s', 'Toggle star / rotate superstars'],
      ['k', 'Move to newer conversation'],
      ['j', 'Move to older conversation'],
      ['o or Enter', 'Open conversation'],
    ]),
  },
  {
    title: 'Application',
    rows: rows([
      ['c', 'Compose'],
      ['/', 'Search mail'],
      ['?', 'Open keyboard shortcuts help'],
    ]),
  },
  {
    title: 'Actions',
    rows: rows([
      ['e', 'Archive'],
      ['#', 'Delete'],
      ['!', 'Report spam'],
      ['m', 'Mute conversation'],
      ['r', 'Reply'],
      ['a', 'Reply all'],
      ['f', 'Forward'],
      ['l', 'Label'],
      ['v', 'Move to'],
      ['b', 'Snooze'],
      ['+ or =', 'Mark important'],
      ['-', 'Mark not important'],
      ['Shift+i', 'Mark as read'],
      ['Shift+u', 'Mark as unread'],
      ['z', 'Undo last action'],
    ]),
  },
];

export type KeyPart = { kind: 'key' | 'word'; text: string };

/** "g then i" → cap g, word then, cap i; " or " likewise. */
export function splitShortcutKeys(keys: string): KeyPart[] {
  return keys
    .split(/ (then|or) /)
    .map((text, index): KeyPart => ({ kind: index % 2 === 1 ? 'word' : 'key', text }))
    .filter((part) => part.text !== '');
}
