import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { h, nextTick } from 'vue';
import PullToRefresh from './PullToRefresh.vue';
import SwipeRow from './SwipeRow.vue';
import { isTouchDevice } from './touch-device';
import { hapticTick } from './haptics';

/** Dispatches a touch event with one finger at (x, y), or none for an end. */
function touch(target: Element, type: string, x = 0, y = 0, fingers = 1): Event {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const points = Array.from({ length: type === 'touchend' || type === 'touchcancel' ? 0 : fingers }, () => ({ clientX: x, clientY: y }));
  Object.defineProperty(event, 'touches', { value: points });
  target.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('PullToRefresh', () => {
  function setup(props: Record<string, unknown> = {}) {
    const target = document.createElement('div');
    let scrollTop = 0;
    Object.defineProperty(target, 'scrollTop', { get: () => scrollTop, configurable: true });
    const wrapper = mount(PullToRefresh, { props: { target, ...props } });
    const indicator = () => wrapper.find('.pull-to-refresh');
    const shownOffset = () => Number(indicator().attributes('data-offset'));
    return { target, wrapper, indicator, shownOffset, scrollTo: (top: number) => (scrollTop = top) };
  }

  it('damps a pull beyond the threshold and refreshes on release', async () => {
    const { target, wrapper, shownOffset } = setup();
    touch(target, 'touchstart', 0, 100);
    const move = touch(target, 'touchmove', 0, 272);
    await nextTick();
    expect(move.defaultPrevented).toBe(true);
    expect(shownOffset()).toBe(107);
    touch(target, 'touchend');
    await nextTick();
    expect(wrapper.emitted('refresh')).toHaveLength(1);
    expect(shownOffset()).toBe(56);
  });

  it('springs back from a short pull', async () => {
    const { target, wrapper, shownOffset, indicator } = setup();
    touch(target, 'touchstart', 0, 100);
    touch(target, 'touchmove', 0, 160);
    await nextTick();
    expect(shownOffset()).toBe(60);
    expect(indicator().attributes('style')).toContain('transition: none');
    touch(target, 'touchend');
    await nextTick();
    expect(wrapper.emitted('refresh')).toBeUndefined();
    expect(shownOffset()).toBe(0);
  });

  it.each<[string, { scrolled?: number; fingers?: number; enabled?: boolean; refreshing?: boolean }]>([
    ['scrolled down', { scrolled: 10 }],
    ['disabled', { enabled: false }],
    ['already refreshing', { refreshing: true }],
    ['two fingers', { fingers: 2 }],
  ])('does not arm when %s', async (_, { scrolled = 0, fingers = 1, ...props }) => {
    const { target, wrapper, scrollTo, shownOffset } = setup(props);
    scrollTo(scrolled);
    touch(target, 'touchstart', 0, 0, fingers);
    const move = touch(target, 'touchmove', 0, 200);
    touch(target, 'touchend');
    await nextTick();
    expect(move.defaultPrevented).toBe(false);
    expect(shownOffset()).toBe(0);
    expect(wrapper.emitted('refresh')).toBeUndefined();
  });

  it('lets go when the finger moves back up or the list scrolls away', async () => {
    const { target, shownOffset, scrollTo, wrapper } = setup();
    touch(target, 'touchstart', 0, 0);
    touch(target, 'touchmove', 0, 100);
    touch(target, 'touchmove', 0, -5);
    await nextTick();
    expect(shownOffset()).toBe(0);
    touch(target, 'touchmove', 0, 100);
    scrollTo(3);
    const move = touch(target, 'touchmove', 0, 150);
    touch(target, 'touchend');
    await nextTick();
    expect(move.defaultPrevented).toBe(false);
    expect(wrapper.emitted('refresh')).toBeUndefined();
  });

  it('ends the refresh 250 ms after the host finishes, or after 4 s at the latest', async () => {
    const { target, wrapper, shownOffset, indicator } = setup();
    const pull = async () => {
      touch(target, 'touchstart', 0, 0);
      touch(target, 'touchmove', 0, 100);
      touch(target, 'touchend');
      await nextTick();
    };
    await pull();
    await wrapper.setProps({ refreshing: true });
    await wrapper.setProps({ refreshing: false });
    vi.advanceTimersByTime(249);
    await nextTick();
    expect(indicator().attributes('data-refreshing')).toBe('true');
    vi.advanceTimersByTime(1);
    await nextTick();
    expect(indicator().attributes('data-refreshing')).toBe('false');
    expect(shownOffset()).toBe(0);

    // A host that never reports back.
    await pull();
    vi.advanceTimersByTime(3999);
    await nextTick();
    expect(shownOffset()).toBe(56);
    vi.advanceTimersByTime(1);
    await nextTick();
    expect(shownOffset()).toBe(0);
    expect(wrapper.emitted('refresh')).toHaveLength(2);
  });

  it('moves its listeners with the target and drops them on destruction', async () => {
    const { target, wrapper } = setup();
    const other = document.createElement('div');
    await wrapper.setProps({ target: other });
    touch(target, 'touchstart', 0, 0);
    expect(touch(target, 'touchmove', 0, 100).defaultPrevented).toBe(false);
    touch(other, 'touchstart', 0, 0);
    expect(touch(other, 'touchmove', 0, 100).defaultPrevented).toBe(true);
    touch(other, 'touchend');
    wrapper.unmount();
    touch(other, 'touchstart', 0, 0);
    expect(touch(other, 'touchmove', 0, 100).defaultPrevented).toBe(false);
    // The safety timer went with it.
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('SwipeRow', () => {
  const archive = { icon: 'archive' as const, label: 'Archive', color: 'bg-green-500' };
  const remove = { icon: 'trash' as const, label: 'Delete' };

  function setup(props: Record<string, unknown> = {}) {
    const opened = vi.fn();
    const wrapper = mount(SwipeRow, {
      props: { left: remove, right: archive, ...props },
      slots: { default: () => h('button', { class: 'row-body', onClick: opened }, 'Message') },
      attachTo: document.body,
    });
    const row = wrapper.find('.swipe-row').element as HTMLElement;
    row.getBoundingClientRect = () => ({ width: 200, height: 48 }) as DOMRect;
    const drag = (dx: number, dy = 0) => {
      touch(row, 'touchstart', 100, 100);
      const moves = [touch(row, 'touchmove', 100 + dx / 2, 100 + dy / 2), touch(row, 'touchmove', 100 + dx, 100 + dy)];
      touch(row, 'touchend');
      return moves;
    };
    return { wrapper, row, drag, opened };
  }

  it.each([
    [78, undefined],
    [80, 'swipe-right'],
    [-78, undefined],
    [-80, 'swipe-left'],
    [500, 'swipe-right'],
  ])('a swipe of %i px on a 200 px row → %s', async (dx, event) => {
    const { wrapper, drag } = setup();
    drag(dx);
    vi.advanceTimersByTime(299);
    expect(wrapper.emitted('swipe-left') ?? wrapper.emitted('swipe-right')).toBeUndefined();
    vi.advanceTimersByTime(1);
    if (event) expect(wrapper.emitted(event)).toHaveLength(1);
    else expect(Object.keys(wrapper.emitted()).filter((name) => name.startsWith('swipe'))).toEqual([]);
    vi.advanceTimersByTime(120);
    await nextTick();
    expect(wrapper.find('.swipe-row').attributes('data-swipe-offset')).toBe('0');
    wrapper.unmount();
  });

  it('leaves a mostly vertical drag to the list', () => {
    const { wrapper, drag } = setup();
    const moves = drag(60, 80);
    vi.runAllTimers();
    expect(moves.map((move) => move.defaultPrevented)).toEqual([false, false]);
    expect(wrapper.emitted('swipe-right')).toBeUndefined();
    wrapper.unmount();
  });

  it('holds still towards a side without an action', async () => {
    const { wrapper, drag, row } = setup({ left: null });
    touch(row, 'touchstart', 100, 100);
    touch(row, 'touchmove', 20, 100);
    vi.advanceTimersByTime(20);
    await nextTick();
    expect(wrapper.find('.swipe-row').attributes('data-swipe-offset')).toBe('0');
    touch(row, 'touchend');
    drag(-150);
    vi.runAllTimers();
    expect(wrapper.emitted('swipe-left')).toBeUndefined();
    wrapper.unmount();
  });

  it('draws the action strip of the side being swiped', async () => {
    const { wrapper, row } = setup();
    touch(row, 'touchstart', 100, 100);
    touch(row, 'touchmove', 130, 100);
    vi.advanceTimersByTime(20);
    await nextTick();
    const strip = wrapper.find('.swipe-strip');
    expect(strip.attributes('data-side')).toBe('right');
    expect(strip.classes()).toContain('bg-green-500');
    expect(wrapper.find('.swipe-icon-box').attributes('style')).toContain('width: 56px');
    touch(row, 'touchmove', 30, 100);
    vi.advanceTimersByTime(20);
    await nextTick();
    expect(wrapper.find('.swipe-strip').classes()).toContain('bg-red-500');
    expect(wrapper.find('.swipe-strip').text()).toContain('Delete');
    touch(row, 'touchend');
    wrapper.unmount();
  });

  it('swallows the click of the lifted finger for 400 ms after a swipe, not after a tap', async () => {
    const { wrapper, drag, opened } = setup();
    const body = wrapper.find('.row-body').element as HTMLElement;
    drag(40);
    body.click();
    vi.advanceTimersByTime(400);
    body.click();
    expect(opened).toHaveBeenCalledTimes(1);
    drag(3);
    body.click();
    expect(opened).toHaveBeenCalledTimes(2);
    wrapper.unmount();
  });

  it('ticks once on reaching the threshold and again after falling back below it', () => {
    const vibrate = vi.fn();
    vi.stubGlobal('navigator', { ...navigator, vibrate });
    const { wrapper, row } = setup();
    touch(row, 'touchstart', 100, 100);
    for (const x of [120, 185, 190, 150, 185]) touch(row, 'touchmove', x, 100);
    touch(row, 'touchcancel');
    expect(vibrate.mock.calls).toEqual([[10], [10]]);
    wrapper.unmount();
  });

  it('listens to nothing while disabled', () => {
    const { wrapper, drag } = setup({ enabled: false });
    const [move] = drag(150);
    vi.runAllTimers();
    expect(move.defaultPrevented).toBe(false);
    expect(wrapper.emitted('swipe-right')).toBeUndefined();
    wrapper.unmount();
  });

  it('clears its commit timers when destroyed', () => {
    const { wrapper, drag } = setup();
    drag(150);
    wrapper.unmount();
    vi.runAllTimers();
    expect(wrapper.emitted('swipe-right')).toBeUndefined();
  });
});

describe('device helpers', () => {
  it.each([
    ['a coarse pointer', { matchMedia: () => ({ matches: true }) }, true],
    ['a fine pointer', { matchMedia: () => ({ matches: false }) }, false],
    ['no media queries', {}, false],
    ['a failing query', { matchMedia: () => { throw new Error('no'); } }, false],
    ['no window', undefined, false],
  ])('isTouchDevice with %s', (_, win, expected) => {
    expect(isTouchDevice(win as Window | undefined)).toBe(expected);
  });

  it('uses the phone shell for a tick when there is one', () => {
    const impact = vi.fn(async () => undefined);
    const vibrate = vi.fn();
    const win = {
      PhoneShell: { isNativePlatform: () => true, getPlatform: () => 'ios', Haptics: { impact } },
      navigator: { vibrate },
    } as unknown as Window;
    hapticTick(win);
    expect(impact).toHaveBeenCalledWith({ style: 'light' });
    expect(vibrate).not.toHaveBeenCalled();
  });
});
