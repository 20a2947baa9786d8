export type DropdownPlacement = 'below' | 'above';

const PREFERRED_SPACE = 280;
const MINIMUM_SPACE = 140;

/**
 * Opens upwards only when below is cramped and above is roomy, or when below is
 * very cramped and above has more room than below.
 */
export function choosePlacement(spaceBelow: number, spaceAbove: number): DropdownPlacement {
  if (spaceBelow < PREFERRED_SPACE && spaceAbove >= PREFERRED_SPACE) return 'above';
  if (spaceBelow < MINIMUM_SPACE && spaceAbove > spaceBelow) return 'above';
  return 'below';
}

const CLIPPING = /(auto|scroll|hidden)/;

/** The nearest ancestor that scrolls or clips vertically, if any. */
export function findClippingAncestor(element: Element): Element | null {
  for (let node = element.parentElement; node && node !== document.documentElement; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (CLIPPING.test(style.overflowY) || CLIPPING.test(style.overflow)) return node;
  }
  return null;
}

/** Space below is measured to the clipping ancestor's bottom (else the window's); above, to the window's top. */
export function measurePlacement(box: Element): DropdownPlacement {
  const rect = box.getBoundingClientRect();
  const clip = findClippingAncestor(box);
  const bottomLimit = clip ? clip.getBoundingClientRect().bottom : window.innerHeight;
  return choosePlacement(bottomLimit - rect.bottom, rect.top);
}
