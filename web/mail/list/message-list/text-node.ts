// A row's text that keeps its text node. A row element handed another conversation changes the
// node's text; setting the element's text would replace the node, and the engine would then
// build the text's box anew instead of laying the new text out in the one it has.
import type { Directive } from 'vue';

type Shown = string | number;

export const vTextNode: Directive<HTMLElement, Shown> = {
  beforeMount(element, { value }) {
    element.textContent = String(value);
  },
  // Before the update, not after it: this hook runs within the patch, the later one is queued.
  beforeUpdate(element, { value, oldValue }) {
    if (value === oldValue) return;
    const node = element.firstChild;
    if (node instanceof Text && node === element.lastChild) node.data = String(value);
    else element.textContent = String(value);
  },
};
