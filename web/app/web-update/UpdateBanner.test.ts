import { describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick, ref } from 'vue';
import { i18n, setLocale } from '@/i18n';

const available = ref(false);
const applyWebUpdate = vi.fn();
vi.mock('./instance', () => ({ webUpdateAvailable: available, applyWebUpdate, dismissWebUpdate: () => (available.value = false) }));

const { default: UpdateBanner } = await import('./UpdateBanner.vue');

describe('the update banner', () => {
  it('shows only while an update is offered, announced politely, and its buttons refresh or hide it', async () => {
    const banner = mount(UpdateBanner, { global: { plugins: [i18n] } });
    expect(banner.find('[data-testid="update-banner"]').exists()).toBe(false);

    available.value = true;
    await nextTick();
    const card = banner.find('[data-testid="update-banner"]');
    expect(card.attributes('role')).toBe('status');
    expect(card.text()).toContain('Update available');
    expect(card.text()).toContain('A new version of Velmora Mail has been downloaded. Refresh to start using it.');

    await banner.find('[data-testid="update-banner-refresh"]').trigger('click');
    expect(applyWebUpdate).toHaveBeenCalledTimes(1);
    await banner.find('[data-testid="update-banner-later"]').trigger('click');
    expect(available.value).toBe(false);
  });

  it('speaks German', async () => {
    setLocale('de');
    available.value = true;
    const banner = mount(UpdateBanner, { global: { plugins: [i18n] } });
    await nextTick();
    expect(banner.text()).toContain('Update verfügbar');
    expect(banner.find('[data-testid="update-banner-refresh"]').text()).toBe('Aktualisieren');
    expect(banner.find('[data-testid="update-banner-later"]').text()).toBe('Später');
    setLocale('en');
  });
});
