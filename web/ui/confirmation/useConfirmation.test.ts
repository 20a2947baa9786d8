import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import { nextTick } from 'vue';
import { i18n } from '@/i18n';
import { useConfirmation } from './useConfirmation';
import ConfirmationDialogs from './ConfirmationDialogs.vue';

const mountDialogs = () => mount(ConfirmationDialogs, { attachTo: document.body, global: { plugins: [i18n] } });

const confirmation = useConfirmation();
let wrapper: VueWrapper;

beforeEach(() => {
  vi.useFakeTimers();
  confirmation.clear();
  wrapper = mountDialogs();
});
afterEach(() => {
  wrapper.unmount();
  confirmation.clear();
  vi.useRealTimers();
});

/** Records every answer so a test can see which promises have settled. */
function ask(options: Parameters<typeof confirmation.showConfirmation>[0] = {}) {
  const answers: boolean[] = [];
  void confirmation.showConfirmation(options).then((value) => answers.push(value));
  return answers;
}

async function settle(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
  await nextTick();
}

const layer = (index: number) => document.body.querySelectorAll<HTMLElement>('.confirmation-layer')[index];
const escape = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));

describe('confirmation records', () => {
  it('fills defaults and shows the question 50 ms after it is asked', async () => {
    ask({ title: 'Delete?' });
    expect(confirmation.confirmations.value[0]).toMatchObject({
      type: 'danger', title: 'Delete?', message: '', confirmText: 'Yes', cancelText: 'No',
      showCloseButton: true, closeOnBackdrop: true, visible: false,
    });
    await settle(49);
    expect(confirmation.confirmations.value[0].visible).toBe(false);
    await settle(1);
    expect(confirmation.confirmations.value[0].visible).toBe(true);
    expect(layer(0).querySelector('.confirmation-panel')).not.toBeNull();
  });

  it.each([
    ['confirm button', '.confirmation-confirm', true],
    ['cancel button', '.confirmation-cancel', false],
    ['close button', '.confirmation-close', false],
    ['backdrop', '.confirmation-backdrop', false],
  ])('the %s answers %s 200 ms after closing and removes the record', async (_name, selector, expected) => {
    const answers = ask({ title: 'Sure?' });
    await settle(50);
    layer(0).querySelector<HTMLElement>(selector)!.click();
    await nextTick();
    expect(confirmation.confirmations.value[0].visible).toBe(false);
    await settle(199);
    expect(answers).toEqual([]);
    await settle(1);
    expect(answers).toEqual([expected]);
    expect(confirmation.confirmations.value).toEqual([]);
  });

  it('a click inside the panel never reaches the backdrop', async () => {
    const answers = ask({ title: 'Sure?' });
    await settle(50);
    layer(0).querySelector<HTMLElement>('.confirmation-title')!.click();
    await settle(1000);
    expect(answers).toEqual([]);
    expect(confirmation.confirmations.value[0].visible).toBe(true);
  });

  it('Escape answers only the newest question, even before it is shown', async () => {
    const first = ask({ title: 'First' });
    await settle(50);
    const second = ask({ title: 'Second' });
    escape();
    await settle(200);
    expect(second).toEqual([false]);
    expect(first).toEqual([]);
    expect(confirmation.confirmations.value.map((r) => r.title)).toEqual(['First']);
    escape();
    await settle(200);
    expect(first).toEqual([false]);
    escape();
    await settle(200);
  });

  it('with backdrop closing off, backdrop clicks are ignored; without the close button there is no cross', async () => {
    const answers = ask({ title: 'Keep?', closeOnBackdrop: false, showCloseButton: false });
    await settle(50);
    layer(0).querySelector<HTMLElement>('.confirmation-backdrop')!.click();
    await settle(500);
    expect(answers).toEqual([]);
    expect(layer(0).querySelector('.confirmation-close')).toBeNull();
  });

  it('clear answers every pending question with false at once', async () => {
    const a = ask();
    const b = ask();
    await settle(50);
    confirmation.clear();
    await settle(0);
    expect([a, b]).toEqual([[false], [false]]);
    expect(confirmation.confirmations.value).toEqual([]);
  });

  it('stops listening for Escape once unmounted', async () => {
    const answers = ask();
    wrapper.unmount();
    escape();
    await settle(500);
    expect(answers).toEqual([]);
    wrapper = mountDialogs();
  });
});

describe('the focus of a question', () => {
  it.each([
    ['danger', '.confirmation-cancel', '.confirmation-confirm'],
    ['danger', '.confirmation-cancel', '.confirmation-cancel'],
    ['warning', '.confirmation-confirm', '.confirmation-cancel'],
    ['info', '.confirmation-confirm', '.confirmation-confirm'],
  ])('on a %s question is on %s while shown and back on the asking control after %s', async (type, focused, answered) => {
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    ask({ type, title: 'Sure?' });
    await settle(50);
    expect(document.activeElement).toBe(layer(0).querySelector(focused));
    layer(0).querySelector<HTMLElement>(answered)!.click();
    await nextTick();
    expect(document.activeElement).toBe(opener);
    await settle(200);
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it('goes from a second question back to the first', async () => {
    ask({ title: 'First' });
    await settle(50);
    const firstCancel = layer(0).querySelector('.confirmation-cancel');
    ask({ title: 'Second' });
    await settle(50);
    expect(document.activeElement).toBe(layer(1).querySelector('.confirmation-cancel'));
    escape();
    await settle(200);
    expect(document.activeElement).toBe(firstCancel);
  });
});

describe('confirmation dialogs', () => {
  it.each([
    ['danger', 'trash', 'bg-red-600'],
    ['warning', 'triangle', 'bg-yellow-500'],
    ['info', 'info', 'bg-blue-600'],
    ['mystery', 'info', null],
  ])('type %s shows the %s icon and its confirm colour', async (type, icon, fill) => {
    ask({ type, title: 'Q' });
    await settle(50);
    expect(layer(0).querySelector('.confirmation-icon')!.getAttribute('data-icon')).toBe(icon);
    const confirmClasses = layer(0).querySelector('.confirmation-confirm')!.className;
    if (fill) expect(confirmClasses).toContain(fill);
    else expect(confirmClasses).not.toMatch(/bg-(red|yellow|blue)-/);
  });

  it('renders title and message as text and stacks later questions above earlier ones', async () => {
    ask({ title: '<img src=x>', message: '<script>x</script>' });
    ask({ title: 'Second' });
    await settle(50);
    expect(document.body.querySelector('.confirmation-layer img')).toBeNull();
    expect(layer(0).querySelector('.confirmation-title')!.textContent).toBe('<img src=x>');
    expect(layer(0).querySelector('.confirmation-message')!.textContent).toBe('<script>x</script>');
    expect(layer(1).querySelector('.confirmation-title')!.textContent).toBe('Second');
  });
});
