// The two widths the page changes its layout at, the same as the style sheet's `sm` and `md`
// screens: phones are narrower than 640 px, narrow windows narrower than 768 px. The refs are
// right from the first render and follow the window as it is resized.
import { getCurrentScope, onScopeDispose, readonly, ref, type Ref } from 'vue';

export const PHONE_WIDTH_BELOW = 640;
export const NARROW_WIDTH_BELOW = 768;

export interface Breakpoints {
  /** Narrower than 640 px. */
  phone: Readonly<Ref<boolean>>;
  /** Narrower than 768 px. */
  narrow: Readonly<Ref<boolean>>;
}

function narrowerThan(width: number): Readonly<Ref<boolean>> {
  // Without media queries (no window, or an engine without them) the page keeps its wide layout.
  const query = typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(`(min-width: ${width}px)`) : null;
  const below = ref(query ? !query.matches : false);
  if (query) {
    const update = () => (below.value = !query.matches);
    query.addEventListener?.('change', update);
    if (getCurrentScope()) onScopeDispose(() => query.removeEventListener?.('change', update));
  }
  return readonly(below);
}

/** The page's breakpoints; inside a component, the listeners go when it unmounts. */
export function useBreakpoints(): Breakpoints {
  return { phone: narrowerThan(PHONE_WIDTH_BELOW), narrow: narrowerThan(NARROW_WIDTH_BELOW) };
}
