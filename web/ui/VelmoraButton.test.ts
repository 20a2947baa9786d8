import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import VelmoraButton from './VelmoraButton.vue';
import { AppIcon, appIconRegistry } from './icons';

describe('VelmoraButton', () => {
  it('emits click with the native event and renders its slot', async () => {
    const wrapper = mount(VelmoraButton, { slots: { default: 'Save' } });
    await wrapper.trigger('click');
    expect(wrapper.text()).toBe('Save');
    expect(wrapper.attributes('type')).toBe('button');
    expect(wrapper.emitted('click')![0][0]).toBeInstanceOf(MouseEvent);
  });

  it('a disabled button emits nothing', async () => {
    const wrapper = mount(VelmoraButton, { props: { disabled: true } });
    wrapper.element.dispatchEvent(new MouseEvent('click'));
    expect(wrapper.emitted('click')).toBeUndefined();
    expect(wrapper.classes()).toContain('opacity-50');
  });

  it.each([
    ['primary', 'bg-blue-100'],
    ['secondary', 'bg-gray-100'],
    ['danger', 'bg-red-50'],
    ['unknown', 'bg-blue-100'],
  ])('variant %s is drawn with %s', (variant, fill) => {
    expect(mount(VelmoraButton, { props: { variant } }).classes()).toContain(fill);
  });
});

describe('AppIcon', () => {
  it('has the 25 named icons with their view boxes', () => {
    expect(Object.keys(appIconRegistry).sort()).toEqual(
      [
        'inbox', 'calendar', 'contacts', 'settings', 'search', 'tune', 'refresh', 'grid', 'close', 'plus', 'back',
        'chevron-right', 'trash', 'mail-unread', 'mail-open', 'archive', 'snooze', 'label', 'check', 'check-all',
        'restore', 'shield-check', 'star', 'folder', 'spam',
      ].sort(),
    );
    expect(appIconRegistry.inbox.viewBox).toBe('0 0 22 20');
    expect(appIconRegistry.settings.viewBox).toBe('0 0 21 23');
    expect(appIconRegistry.star.viewBox).toBe('0 0 24 24');
  });

  it.each([
    ['star', 'currentColor'],
    ['inbox', undefined],
  ])('renders %s hidden from assistive technology with stroke %s', (name, stroke) => {
    const wrapper = mount(AppIcon, { props: { name: name as 'star' } });
    expect(wrapper.attributes('aria-hidden')).toBe('true');
    expect(wrapper.attributes('focusable')).toBe('false');
    expect(wrapper.attributes('fill')).toBe('none');
    expect(wrapper.attributes('stroke')).toBe(stroke);
    expect(wrapper.find('path, circle, rect').exists()).toBe(true);
  });
});
