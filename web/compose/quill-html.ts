// The HTML binding of a Quill editor: content set from outside is sanitised and loaded silently,
// so only the user's own edits come back as changes.
import { watch } from 'vue';
import { sanitizeHtml } from '@/data/sanitize';

export interface QuillHtmlEditor {
  root: HTMLElement;
  clipboard: { convert(html: string): unknown };
  setContents(delta: unknown, source: string): void;
  getText(): string;
  on(event: string, handler: (...args: unknown[]) => void): void;
}

export function useQuillHtml<Q extends QuillHtmlEditor>(modelValue: () => string, changed: (html: string) => void) {
  let quill: Q | null = null;
  // The HTML last loaded or reported: a value equal to it needs no reload.
  let current = '';

  function editorHtml(): string {
    if (!quill) return '';
    const html = quill.root.innerHTML;
    // An empty editor still holds one empty paragraph; that is no content.
    const empty = quill.getText().trim() === '' && !/<(img|li|blockquote)\b/i.test(html);
    return empty ? '' : html;
  }

  function load(html: string): void {
    if (!quill) return;
    // The editor parses HTML in the live page: a draft or template from elsewhere must not run script.
    quill.setContents(quill.clipboard.convert(sanitizeHtml(html)), 'silent');
    current = html;
  }

  function onReady(instance: Q): void {
    quill = instance;
    load(modelValue());
    instance.on('text-change', () => {
      const html = editorHtml();
      if (html === current) return;
      current = html;
      changed(html);
    });
  }

  watch(modelValue, (html) => {
    if (html !== current) load(html);
  });

  return { onReady, editor: (): Q | null => quill };
}
