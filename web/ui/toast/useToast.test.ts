import { i18n } from '@/i18n';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { useToast } from './useToast';
import Toaster from './Toaster.vue';
import { useToastEdge } from './placement';

const toast = useToast();

beforeEach(() => {
  vi.useFakeTimers();
  toast.clear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('toast lifecycle', () => {
  it('a success with a title alone hides after 5000 ms and leaves the list 300 ms later', () => {
    const id = toast.success('Saved');
    expect(toast.toasts.value).toEqual([
      expect.objectContaining({ id, type: 'success', title: 'Saved', message: undefined, duration: 5000, visible: true }),
    ]);
    vi.advanceTimersByTime(4999);
    expect(toast.toasts.value[0].visible).toBe(true);
    vi.advanceTimersByTime(1);
    expect(toast.toasts.value[0].visible).toBe(false);
    vi.advanceTimersByTime(299);
    expect(toast.toasts.value).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(toast.toasts.value).toHaveLength(0);
  });

  it.each([
    ['a duration of 0', () => toast.showToast('info', 'Sticky', undefined, 0)],
    ['autoClose false', () => toast.showToast('warning', 'Sticky', undefined, 5000, false)],
  ])('a toast with %s never hides by itself', (_name, raise) => {
    raise();
    vi.advanceTimersByTime(60_000);
    expect(toast.toasts.value).toHaveLength(1);
    expect(toast.toasts.value[0].visible).toBe(true);
  });

  it('successWithAction stays 7000 ms by default', () => {
    toast.successWithAction('Archived', { label: 'Undo', onClick: () => undefined });
    vi.advanceTimersByTime(6999);
    expect(toast.toasts.value[0].visible).toBe(true);
    vi.advanceTimersByTime(1);
    expect(toast.toasts.value[0].visible).toBe(false);
  });

  it('removeToast and clear drop records at once; a pending hide timer is then skipped', () => {
    const first = toast.info('One');
    toast.info('Two');
    toast.removeToast(first);
    toast.removeToast('no-such-id');
    expect(toast.toasts.value.map((t) => t.title)).toEqual(['Two']);
    toast.clear();
    expect(toast.toasts.value).toEqual([]);
    vi.advanceTimersByTime(10_000);
    expect(toast.toasts.value).toEqual([]);
  });
});

describe('toaster', () => {
  it('stacks visible toasts in one stack, oldest nearest its edge, which moves to the top and back', async () => {
    const wrapper = mount(Toaster, { global: { plugins: [i18n] } });
    const ids = [toast.info('A', undefined, 0), toast.info('B', undefined, 0), toast.info('C', undefined, 0)];
    await nextTick();
    const stack = () => wrapper.find('.velmora-toaster');
    const titles = () => stack().findAll('.toast-card .toast-title').map((title) => title.text());
    expect(titles()).toEqual(['A', 'B', 'C']);
    expect(stack().classes()).toContain('flex-col-reverse');
    expect((stack().element as HTMLElement).style.bottom).toBe('1.5rem');
    useToastEdge().value = 'top';
    await nextTick();
    expect(stack().classes()).toContain('flex-col');
    expect((stack().element as HTMLElement).style.top).toBe('1.5rem');
    expect((stack().element as HTMLElement).style.bottom).toBe('');
    useToastEdge().value = 'bottom';
    await wrapper.find(`[data-toast-id="${ids[0]}"] .toast-close`).trigger('click');
    await nextTick();
    expect(toast.toasts.value.filter((shown) => shown.visible).map((shown) => shown.title)).toEqual(['B', 'C']);
    wrapper.unmount();
  });

  it('renders titles and messages as text, never as markup', async () => {
    const wrapper = mount(Toaster, { global: { plugins: [i18n] } });
    toast.error('<img src=x onerror=alert(1)>', '<b>bold</b>');
    await nextTick();
    expect(wrapper.find('img').exists()).toBe(false);
    expect(wrapper.find('b').exists()).toBe(false);
    expect(wrapper.find('.toast-title').text()).toBe('<img src=x onerror=alert(1)>');
    expect(wrapper.find('.toast-message').text()).toBe('<b>bold</b>');
    wrapper.unmount();
  });

  it('runs an action once however often its button is clicked while the card fades out', async () => {
    const wrapper = mount(Toaster, { global: { plugins: [i18n] } });
    const onClick = vi.fn();
    toast.successWithAction('Archived', { label: 'Undo', onClick });
    await nextTick();
    const button = wrapper.find('.toast-action');
    await button.trigger('click');
    await button.trigger('click');
    await toast.runToastAction(toast.toasts.value[0]?.id ?? '');
    await vi.runAllTimersAsync();
    expect(onClick).toHaveBeenCalledTimes(1);
    wrapper.unmount();
  });

  it('the action button hides the toast before the action runs; a failing action is logged only', async () => {
    const wrapper = mount(Toaster, { global: { plugins: [i18n] } });
    const seen: boolean[] = [];
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    toast.successWithAction('Moved', {
      label: 'Undo',
      onClick: async () => {
        seen.push(toast.toasts.value[0].visible);
        throw new Error('service down');
      },
    });
    await nextTick();
    expect(wrapper.find('.toast-message').exists()).toBe(false);
    await wrapper.find('.toast-action').trigger('click');
    await vi.runAllTimersAsync();
    expect(seen).toEqual([false]);
    expect(errors).toHaveBeenCalledWith('toast action failed', expect.any(Error));
    expect(toast.toasts.value).toEqual([]);
    errors.mockRestore();
    wrapper.unmount();
  });
});
