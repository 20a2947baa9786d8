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
