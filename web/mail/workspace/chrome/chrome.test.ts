import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { i18n } from '@/i18n';
import MailBottomNav from './MailBottomNav.vue';
import QuotaWarningBanner from './QuotaWarningBanner.vue';

const ALMOST = (n: string) => `Your mailbox is almost full (${n}% used). Delete some emails or upgrade your plan.`;
const FULL = 'Your mailbox is full. You cannot send or receive new emails until you free up space.';

describe('quota banner', () => {
  it.each([
    [0, null, ''],
    [79, null, ''],
    [79.99, null, ''],
    [80, 'warning', ALMOST('80')],
    [94, 'warning', ALMOST('94')],
    [95, 'critical', ALMOST('95')],
    [99, 'critical', ALMOST('99')],
    [99.96, 'critical', ALMOST('99.9')],
    [100, 'full', FULL],
    [130, 'full', FULL],
    [Number.NaN, null, ''],
  ])('%s %% → %s', (percent, level, text) => {
    const banner = mount(QuotaWarningBanner, { props: { usedPercent: percent, planName: 'Basic' }, global: { plugins: [i18n] } });
    const root = banner.find('.quota-warning-banner');
    expect(root.exists()).toBe(level !== null);
    if (!level) return;
    expect(root.attributes('data-level')).toBe(level);
    expect(root.classes()).toContain(level === 'warning' ? 'bg-amber-50' : 'bg-red-50');
    expect(banner.get('[data-quota-text]').text()).toBe(text);
    expect(banner.find('svg').exists()).toBe(true);
    expect(banner.text()).not.toContain('Basic');
  });

  it('the link asks for the storage settings without navigating', async () => {
    const banner = mount(QuotaWarningBanner, { props: { usedPercent: 90 }, global: { plugins: [i18n] } });
    const event = new MouseEvent('click', { cancelable: true, bubbles: true });
    banner.get('[data-manage-storage]').element.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(banner.emitted('manage-storage')).toHaveLength(1);
  });
});

describe('bottom navigation', () => {
  const nav = (props: Record<string, unknown>) => mount(MailBottomNav, { props, global: { plugins: [i18n] } });

  it.each([
    // active tool, pressed tab, emitted event, its argument
    ['', 'mail', 'open-folders', undefined],
    ['calendar', 'mail', 'go-mail', undefined],
    ['', 'calendar', 'select-tool', 'calendar'],
    ['contacts', 'settings', 'select-tool', 'settings'],
    ['calendar', 'calendar', null, undefined],
  ])('with tool %j, pressing %s emits %s', async (activeTool, tab, event, argument) => {
    const bar = nav({ activeTool });
    await bar.get(`[data-tab="${tab}"]`).trigger('click');
    const emitted = Object.keys(bar.emitted()).filter((name) => ['go-mail', 'open-folders', 'select-tool'].includes(name));
    expect(emitted).toEqual(event ? [event] : []);
    if (event === 'select-tool') expect(bar.emitted('select-tool')?.[0]).toEqual([argument]);
  });

  it.each([
    ['', 'mail'],
    ['contacts', 'contacts'],
  ])('with tool %j the selected tab is %s', (activeTool, tab) => {
    const bar = nav({ activeTool });
    expect(bar.findAll('[aria-selected="true"]').map((b) => b.attributes('data-tab'))).toEqual([tab]);
    expect(bar.get(`[data-tab="${tab}"]`).classes()).toContain('text-blue-600');
  });

  it.each([
    [0, null],
    [7, '7'],
    [99, '99'],
    [100, '99+'],
  ])('unread %i shows %s on the mail tab', (unread, badge) => {
    const found = nav({ unread }).find('[data-tab="mail"] [data-unread]');
    expect(found.exists() ? found.text() : null).toBe(badge);
  });

  it('is a tab list labelled "Main" with the four labels, hidden on request', () => {
    const bar = nav({ hidden: true });
    const root = bar.get('nav');
    expect([root.attributes('role'), root.attributes('aria-label')]).toEqual(['tablist', 'Main']);
    expect(bar.findAll('[role="tab"]').map((tab) => tab.text())).toEqual(['Mail', 'Calendar', 'Contacts', 'Settings']);
    expect((root.element as HTMLElement).style.display).toBe('none');
  });
});
