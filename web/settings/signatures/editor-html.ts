// The HTML a signature editor hands back. An emptied editor still holds an empty paragraph;
// that is stored as "" so the signature counts as empty everywhere.

/** The part of a Quill instance read here. */
export interface EditorContent {
  root: { innerHTML: string };
  getText(): string;
  getContents(): { ops: { insert?: unknown }[] };
}

export function editorHtml(quill: EditorContent): string {
  const hasEmbed = quill.getContents().ops.some((op) => op.insert !== undefined && typeof op.insert !== 'string');
  if (!hasEmbed && quill.getText().trim() === '') return '';
  return quill.root.innerHTML;
}
