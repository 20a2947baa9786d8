import { afterEach, describe, expect, it, vi } from 'vitest';
import { choosePlacement, measurePlacement } from './placement';

describe('choosePlacement', () => {
  it.each([
    [500, 500, 'below'],
    [280, 1000, 'below'],
    [279, 280, 'above'],
    [279, 279, 'below'],
    [200, 300, 'above'],
    [139, 140, 'above'],
    [100, 90, 'below'],
    [100, 100, 'below'],
    [0, 1, 'above'],
  ])('%i px below and %i px above opens %s', (below, above, expected) => {
    expect(choosePlacement(below, above)).toBe(expected);
  });
});

function rect(top: number, bottom: number): DOMRect {
  return { top, bottom, left: 0, right: 100, width: 100, height: bottom - top, x: 0, y: top, toJSON: () => ({}) };
}

describe('measurePlacement', () => {
  afterEach(() => {
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });

  it('measures below to the nearest scrolling panel, not the window', () => {
    document.body.innerHTML = '<div id="panel" style="overflow-y: auto"><div><div id="box"></div></div></div>';
    const panel = document.getElementById('panel')!;
    const box = document.getElementById('box')!;
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(2000);
    panel.getBoundingClientRect = () => rect(0, 540);
    box.getBoundingClientRect = () => rect(300, 340);
    expect(measurePlacement(box)).toBe('above');
  });

  it('uses the window bottom when nothing clips', () => {
    document.body.innerHTML = '<div><div id="box"></div></div>';
    const box = document.getElementById('box')!;
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(230);
    box.getBoundingClientRect = () => rect(90, 130);
    expect(measurePlacement(box)).toBe('below');
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(400);
    box.getBoundingClientRect = () => rect(300, 340);
    expect(measurePlacement(box)).toBe('above');
  });
});
