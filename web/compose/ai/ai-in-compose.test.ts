// @vitest-environment jsdom
// The compose window as the host of the writing help; the sanitiser needs a standards DOM.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { ApiError } from '@/api';
import { i18n } from '@/i18n';
import MailComposeWindow from '../MailComposeWindow.vue';
import { EditorStub } from '../test-fixture';

const api = vi.hoisted(() => ({ getAiConfig: vi.fn(), getQuota: vi.fn(), getAiUsage: vi.fn(), aiTranslate: vi.fn() }));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));

let wrapper: VueWrapper | undefined;

async function mountWindow(initialBody = '') {
  wrapper = mount(MailComposeWindow, {
    props: { mailboxId: 'mb1', from: 'dana@velmora.test', initialBody },
    global: { plugins: [i18n], stubs: { ComposeEditor: EditorStub } },
    attachTo: document.body,
  });
  await flushPromises();
  return wrapper;
}

const body = (w: VueWrapper) => (w.find('textarea.editor-stub').element as HTMLTextAreaElement).value;

beforeEach(() => {
  api.getAiConfig.mockResolvedValue({ enabled: true });
  api.getQuota.mockResolvedValue({ usedBytes: 0, limitBytes: 1, usedPercent: 0 });
  api.getAiUsage.mockResolvedValue({ limit: 50, used: 0, windowMs: 3_600_000 });
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.resetAllMocks();
});

describe('AI assistance in the compose window', () => {
  it.each([
    ['enabled', () => api.getAiConfig.mockResolvedValue({ enabled: true }), true],
    ['disabled', () => api.getAiConfig.mockResolvedValue({ enabled: false }), false],
    ['not plainly true', () => api.getAiConfig.mockResolvedValue({ enabled: 'yes' }), false],
  ])('shows the AI button only when the service says AI is %s', async (_label, arrange, shown) => {
    arrange();
    const w = await mountWindow();
    expect(api.getAiConfig).toHaveBeenCalledTimes(1);
    expect(w.find('.ai-assist-button').exists()).toBe(shown);
  });

  it('tells a configuration that could not be read apart from AI being off', async () => {
    api.getAiConfig.mockRejectedValue(new ApiError('AI settings unavailable', 500));
    const w = await mountWindow();
    const button = w.find('.ai-assist-button');
    expect(button.attributes('disabled')).toBeDefined();
    expect(button.attributes('title')).toBe("AI Assist didn't load: AI settings unavailable");
    await button.trigger('click');
    expect(w.find('.ai-assist-panel').exists()).toBe(false);
  });

  it('toggles a panel that opens on Translate with drafting unavailable, and starts afresh each time', async () => {
    api.aiTranslate.mockResolvedValue({ translated: 'Hallo' });
    const w = await mountWindow('<p>Hello</p>');
    await w.find('.ai-assist-button').trigger('click');
    expect(w.find('.ai-assist-button').attributes('title')).toBe('Close AI Assist');
    expect(w.find('[data-tab="translate"]').attributes('aria-selected')).toBe('true');
    await w.find('[data-tab="draft"]').trigger('click');
    expect(w.find('.ai-draft-hint').exists()).toBe(true);
    await w.find('[data-tab="translate"]').trigger('click');
    await w.find('.ai-translate').trigger('click');
    await flushPromises();
    expect(api.aiTranslate).toHaveBeenCalledWith('mb1', { text: 'Hello', targetLanguage: 'en' });
    expect(w.find('.ai-translation').text()).toBe('Hallo');

    await w.find('.ai-assist-button').trigger('click');
    expect(w.find('.ai-assist-panel').exists()).toBe(false);
    await w.find('.ai-assist-button').trigger('click');
    expect(w.find('.ai-translation').text()).toBe('Click Translate to see the result.');
    await w.find('.ai-assist-close').trigger('click');
    expect(w.find('.ai-assist-panel').exists()).toBe(false);
  });

  it.each([
    ['Replace body with translation', '.ai-replace', '<p>Hallo</p><p>Tschüss &lt;3</p>'],
    ['Keep both', '.ai-keep-both', '<p>Hi</p><p>Bye</p><p><br></p><p>Hallo</p><p>Tschüss &lt;3</p>'],
  ])('%s puts the translation into the body and closes the panel', async (_label, button, result) => {
    api.aiTranslate.mockResolvedValue({ translated: 'Hallo\n\nTschüss <3' });
    const w = await mountWindow('<p>Hi</p><p>Bye</p>');
    await w.find('.ai-assist-button').trigger('click');
    await w.find('.ai-translate').trigger('click');
    await flushPromises();
    await w.find(button).trigger('click');
    expect(body(w)).toBe(result);
    expect(w.find('.ai-assist-panel').exists()).toBe(false);
    expect(w.find('.compose-save').attributes('disabled')).toBeUndefined();
  });
});
