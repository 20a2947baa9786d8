// The keyboard help table, and how a row's keys text breaks into caps and joining words.

export interface ShortcutHelpRow {
  keys: string;
  /** Catalogue key of the row's description. */
  descriptionKey: string;
}

export interface ShortcutHelpSection {
  /** Catalogue key of the section's heading. */
  titleKey: string;
  rows: ShortcutHelpRow[];
}

const rows = (list: [string, string][]): ShortcutHelpRow[] =>
  list.map(([keys, name]) => ({ keys, descriptionKey: `keyboardCheatsheet.row.${name}` }));

/** Only keys the workspace acts on are listed. */
export const shortcutHelpSections: readonly ShortcutHelpSection[] = [
  {
    titleKey: 'keyboardCheatsheet.section.jumping',
    rows: rows([
      ['g then i', 'goToInbox'],
      ['g then s', 'goToStarred'],
      ['g then t', 'goToSent'],
      ['g then d', 'goToDrafts'],
      ['g then a', 'goToArchive'],
    ]),
  },
  {
    titleKey: 'keyboardCheatsheet.section.threadlist',
    rows: rows([
      ['s', 'toggleStar'],
      ['k', 'newer'],
      ['j', 'older'],
      ['o or Enter', 'open'],
    ]),
  },
  {
    titleKey: 'keyboardCheatsheet.section.application',
    rows: rows([
      ['c', 'compose'],
      ['/', 'search'],
      ['?', 'help'],
    ]),
  },
  {
    titleKey: 'keyboardCheatsheet.section.actions',
    rows: rows([
      ['e', 'archive'],
      ['#', 'delete'],
      ['!', 'spam'],
      ['r', 'reply'],
      ['a', 'replyAll'],
      ['f', 'forward'],
      ['+ or =', 'important'],
      ['-', 'notImportant'],
      ['Shift+i', 'markRead'],
      ['Shift+u', 'markUnread'],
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
