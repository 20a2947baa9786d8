import { i18n } from '@/i18n';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import ReadingPane from './ReadingPane.vue';
import { READING_PANE_RATIO_KEY, readRatio } from './reading-pane-ratio';

beforeEach(() => localStorage.clear());
afterEach(() => {
  document.body.innerHTML = '';
});

describe('stored ratio', () => {
  it.each([
    ['right', null, 40],
    ['below', null, 50],
    ['none', null, 40],
    ['right', '90', 40],
    ['right', '14.9', 40],
    ['right', 'abc', 40],
    ['right', '', 40],
    ['right', '80', 80],
    ['below', '15', 15],
    ['below', '33.5', 33.5],
  ])('mode %s with %j reads %d', (mode, stored, ratio) => {
    if (stored !== null) localStorage.setItem(READING_PANE_RATIO_KEY + mode, stored);
    expect(readRatio(mode)).toBe(ratio);
  });

  it('falls back when storage cannot be read', () => {
    const broken = { getItem: () => { throw new Error('denied'); } };
    expect(readRatio('below', broken)).toBe(50);
  });
});

function mountPane(mode: 'right' | 'below' | 'none') {
  const pane = mount(ReadingPane, {
    props: { mode },
    global: { plugins: [i18n] },
    slots: { list: '<p>list</p>', view: '<p>view</p>' },
    attachTo: document.body,
  });
  const root = pane.get('[data-reading-pane]').element as HTMLElement;
  root.getBoundingClientRect = () => ({ left: 100, top: 50, width: 1000, height: 800, right: 1100, bottom: 850, x: 100, y: 50, toJSON: () => ({}) });
  return pane;
}

const pointer = (type: string, x: number, y: number) => new PointerEvent(type, { clientX: x, clientY: y, bubbles: true });

describe('dragging the divider', () => {
  it('stops at 80 % and stores the rounded ratio on release under the mode key', async () => {
    const pane = mountPane('right');
    expect(pane.get('[data-pane-list]').attributes('style')).toContain('width: 40%');
    await pane.get('[data-pane-divider]').trigger('pointerdown');
    window.dispatchEvent(pointer('pointermove', 1050, 0));
    await pane.vm.$nextTick();
    expect(pane.get('[data-pane-list]').attributes('style')).toContain('width: 80%');
    window.dispatchEvent(pointer('pointermove', 433, 0));
    window.dispatchEvent(pointer('pointerup', 433, 0));
    await pane.vm.$nextTick();
    expect(localStorage.getItem(READING_PANE_RATIO_KEY + 'right')).toBe('33');
    expect(pane.get('[data-pane-list]').attributes('style')).toContain('width: 33%');

    // Moves after release change nothing.
    window.dispatchEvent(pointer('pointermove', 900, 0));
    await pane.vm.$nextTick();
    expect(pane.get('[data-pane-list]').attributes('style')).toContain('width: 33%');
  });

  it('measures from the top in below mode and rereads the ratio when the mode changes', async () => {
    localStorage.setItem(READING_PANE_RATIO_KEY + 'right', '60');
    const pane = mountPane('below');
    await pane.get('[data-pane-divider]').trigger('pointerdown');
    window.dispatchEvent(pointer('pointermove', 0, 50 + 80));
    window.dispatchEvent(pointer('pointerup', 0, 50 + 80));
    await pane.vm.$nextTick();
    expect(localStorage.getItem(READING_PANE_RATIO_KEY + 'below')).toBe('15');

    await pane.setProps({ mode: 'right' });
    expect(pane.get('[data-reading-pane]').attributes('data-reading-pane')).toBe('right');
    expect(pane.get('[data-pane-list]').attributes('style')).toContain('width: 60%');
  });

  it('puts both slots one after the other without a divider in mode none', () => {
    const pane = mountPane('none');
    expect(pane.find('[data-pane-divider]').exists()).toBe(false);
    expect(pane.text()).toBe('listview');
  });
});
