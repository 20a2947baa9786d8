// The line format that marks a picked signature inside the editor: a class on each of its lines
// ("velmora-sig-on"), which the editor keeps through edits and reads back from loaded HTML.
import { Quill } from '@vueup/vue-quill';
import { PICKED_SIGNATURE_KEY } from './compose-format';

interface ParchmentModule {
  Attributor: { Class: new (attrName: string, keyName: string, options: { scope: number }) => unknown };
  Scope: { BLOCK: number };
}

const Parchment = Quill.import('parchment') as ParchmentModule;
Quill.register(new Parchment.Attributor.Class('velmoraSignature', PICKED_SIGNATURE_KEY, { scope: Parchment.Scope.BLOCK }) as never, true);

interface LineBlot {
  length(): number;
  formats(): Record<string, unknown>;
}

interface SignatureKeyboard {
  quill: {
    getLine(index: number): [LineBlot | null, number];
    getLength(): number;
    insertText(index: number, text: string, formats: Record<string, unknown>, source: string): void;
    formatLine(index: number, length: number, name: string, value: unknown, source: string): void;
    setSelection(index: number, length: number, source: string): void;
  };
}

/**
 * Enter at the end of a signature's last line starts a line of the user's own: without this the
 * new line would carry the signature's format, and picking another signature would take it along.
 */
export const SIGNATURE_KEYBOARD_BINDINGS = {
  signatureEnd: {
    key: 13,
    collapsed: true,
    format: ['velmoraSignature'],
    suffix: /^$/,
    handler(this: SignatureKeyboard, range: { index: number }, context: { format: Record<string, unknown> }): boolean {
      // The line after this one, if any: inside a signature, Enter is an ordinary Enter.
      const [line, offset] = this.quill.getLine(range.index);
      const nextStart = range.index - offset + (line?.length() ?? 0);
      const next = nextStart < this.quill.getLength() ? this.quill.getLine(nextStart)[0] : null;
      if (next?.formats().velmoraSignature) return true;
      this.quill.insertText(range.index, '\n', context.format, 'user');
      this.quill.formatLine(range.index + 1, 1, 'velmoraSignature', false, 'user');
      this.quill.setSelection(range.index + 1, 0, 'silent');
      return false;
    },
  },
};
