import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fitFrameHeight, startFrameFitting, stopFrameFitting } from './fitFrameHeight';

/** A frame whose document reports the given content height. */
function fakeFrame(content: { body: number; root?: number; viewport?: number } | 'unreachable') {
  const sizes = content === 'unreachable' ? { body: 0 } : content;
  const doc: Record<string, unknown> = {
    body: { scrollHeight: sizes.body, offsetHeight: sizes.body },
    documentElement: { scrollHeight: sizes.root ?? 0, offsetHeight: 0 },
  };
  if ('viewport' in sizes && sizes.viewport) {
    // Like the engine: the scrolling root reports at least the viewport's height.
    doc.documentElement = { scrollHeight: Math.max(sizes.viewport, sizes.body), offsetHeight: sizes.body };
    doc.scrollingElement = doc.documentElement;
  }
  const frame = { style: { height: '' } } as unknown as HTMLIFrameElement;
  Object.defineProperty(frame, 'contentDocument', {
    get: () => {
      if (content === 'unreachable') throw new DOMException('blocked', 'SecurityError');
      return doc;
    },
  });
  return { frame, setContent: (h: number) => Object.assign(doc.body as object, { scrollHeight: h, offsetHeight: h }) };
}

describe('fitFrameHeight', () => {
  it.each([
    { name: 'small content gets the minimum', body: 10, root: undefined, height: '32px' },
    { name: 'content plus the margin', body: 500, root: undefined, height: '508px' },
    { name: 'the taller of body and root', body: 100, root: 300.2, height: '309px' },
    { name: 'not the viewport-high scroll height of the scrolling root', body: 10, root: undefined, viewport: 150, height: '32px' },
  ])('$name', ({ body, root, height, ...rest }) => {
    const { frame } = fakeFrame({ body, root, viewport: (rest as { viewport?: number }).viewport });
    fitFrameHeight(frame);
    expect(frame.style.height).toBe(height);
  });

  it('keeps the height for changes of 2 px or less', () => {
    const { frame, setContent } = fakeFrame({ body: 492 });
    fitFrameHeight(frame);
    setContent(494);
    fitFrameHeight(frame);
    expect(frame.style.height).toBe('500px');
    setContent(495);
    fitFrameHeight(frame);
    expect(frame.style.height).toBe('503px');
  });

  it.each([
    { name: 'a body as high as the frame', below: 0 },
    { name: 'a full-frame block with a line below it', below: 20 },
  ])('stops growing a frame whose content follows its height: $name', ({ below }) => {
    // The frame's viewport is its set height; the mail's boxes measure that viewport plus what is below.
    const frame = { style: { height: '150px' } } as unknown as HTMLIFrameElement;
    const viewport = () => parseFloat(frame.style.height);
    const body = { get offsetHeight() { return viewport() + below; }, get scrollHeight() { return viewport() + below; } };
    const doc = { body, documentElement: { offsetHeight: 0, scrollHeight: 0 }, defaultView: { get innerHeight() { return viewport(); } } };
    Object.defineProperty(frame, 'contentDocument', { get: () => doc });
    const heights: string[] = [];
    for (let i = 0; i < 5; i++) {
      fitFrameHeight(frame);
      heights.push(frame.style.height);
    }
    expect(new Set(heights.slice(1)).size).toBe(1);
    expect(viewport()).toBeLessThanOrEqual(150 + below + 8);
  });

  it('leaves a frame whose document cannot be reached as it is', () => {
    const { frame } = fakeFrame('unreachable');
    frame.style.height = '77px';
    expect(() => fitFrameHeight(frame)).not.toThrow();
    expect(frame.style.height).toBe('77px');
  });
});

describe('startFrameFitting', () => {
  const observers: { callback: () => void; disconnected: boolean }[] = [];
  beforeEach(() => {
    vi.useFakeTimers();
    observers.length = 0;
    vi.stubGlobal(
      'ResizeObserver',
      class {
        entry = { callback: () => {}, disconnected: false };
        constructor(callback: () => void) {
          this.entry.callback = callback;
          observers.push(this.entry);
        }
        observe() {}
        disconnect() {
          this.entry.disconnected = true;
        }
      },
    );
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('fits at once, after 150 ms and 600 ms, and on resizes at most once per animation frame', () => {
    const { frame, setContent } = fakeFrame({ body: 100 });
    startFrameFitting(frame);
    expect(frame.style.height).toBe('108px');
    setContent(200);
    vi.advanceTimersByTime(150);
    expect(frame.style.height).toBe('208px');
    setContent(300);
    vi.advanceTimersByTime(450);
    expect(frame.style.height).toBe('308px');

    const spy = vi.spyOn(globalThis, 'requestAnimationFrame');
    setContent(400);
    observers[0].callback();
    observers[0].callback();
    expect(spy).toHaveBeenCalledTimes(1);
    vi.advanceTimersToNextFrame();
    expect(frame.style.height).toBe('408px');
  });

  it('forgets the old height on a new load and replaces the previous observer', () => {
    const { frame, setContent } = fakeFrame({ body: 500 });
    startFrameFitting(frame);
    setContent(501);
    startFrameFitting(frame);
    expect(frame.style.height).toBe('509px');
    expect(observers.map((o) => o.disconnected)).toEqual([true, false]);
    stopFrameFitting(frame);
    setContent(900);
    vi.advanceTimersByTime(1000);
    expect(frame.style.height).toBe('509px');
  });
});
