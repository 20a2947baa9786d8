// The quick-reference card of the keyboard section. The bindings belong to the workspace's
// shortcut handler; this is the list the card shows.

export interface CheatsheetRow {
  keys: string;
  descriptionKey: string;
}

export const CHEATSHEET_ROWS: readonly CheatsheetRow[] = [
  { keys: 'c', descriptionKey: 'keyboardView.cheat.compose' },
  { keys: '/', descriptionKey: 'keyboardView.cheat.focusSearch' },
  { keys: 'j / k', descriptionKey: 'keyboardView.cheat.nextPrevConversation' },
  { keys: 'o', descriptionKey: 'keyboardView.cheat.openConversation' },
  { keys: 'e', descriptionKey: 'keyboardView.cheat.archive' },
  { keys: '#', descriptionKey: 'keyboardView.cheat.delete' },
  { keys: 'r', descriptionKey: 'keyboardView.cheat.reply' },
  { keys: 'a', descriptionKey: 'keyboardView.cheat.replyAll' },
  { keys: 'f', descriptionKey: 'keyboardView.cheat.forward' },
  { keys: 's', descriptionKey: 'keyboardView.cheat.starUnstar' },
  { keys: 'g i', descriptionKey: 'keyboardView.cheat.goToInbox' },
  { keys: 'g s', descriptionKey: 'keyboardView.cheat.goToStarred' },
  { keys: 'g t', descriptionKey: 'keyboardView.cheat.goToSent' },
  { keys: 'g d', descriptionKey: 'keyboardView.cheat.goToDrafts' },
];

export type KeyPart = { cap: string } | { joiner: string };

/**
 * How a keys text is drawn: " / " between alternatives is shown as plain text, a blank between
 * keys pressed one after the other separates their caps, and a lone "/" is the slash key.
 */
export function keyParts(keys: string): KeyPart[] {
  return keys.split(' / ').flatMap((alternative, index) => {
    const caps: KeyPart[] = alternative.split(' ').filter(Boolean).map((cap) => ({ cap }));
    return index === 0 ? caps : [{ joiner: '/' }, ...caps];
  });
}

export const KEYBOARD_FIELDS = ['keyboardShortcutsEnabled', 'customKeyboardShortcutsEnabled'] as const;
