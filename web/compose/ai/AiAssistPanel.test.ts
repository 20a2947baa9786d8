// @vitest-environment jsdom
// The sanitiser needs a standards DOM; happy-dom lets markup through.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { ApiError } from '@/api';
import { i18n } from '@/i18n';
import AiAssistButton from './AiAssistButton.vue';
import AiAssistPanel from './AiAssistPanel.vue';

const api = vi.hoisted(() => ({ getAiUsage: vi.fn(), aiDraftReply: vi.fn(), aiTranslate: vi.fn() }));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));

let wrapper: VueWrapper | undefined;

function mountPanel(props: Record<string, unknown> = {}) {
  wrapper = mount(AiAssistPanel, { props: { mailboxId: 'mb1', ...props }, global: { plugins: [i18n] }, attachTo: document.body });
  return wrapper;
}

async function choose(w: VueWrapper, id: string, label: string): Promise<void> {
  await w.find(`#${id}`).trigger('click');
  const option = w.findAll('.select-option').find((li) => li.text() === label);
  if (!option) throw new Error(`no option ${label}`);
  await option.trigger('click');
}

const REPLY = { isReply: true, originalMessageId: 'm1.eml', originalFolder: 'INBOX' };

beforeEach(() => {
  api.getAiUsage.mockResolvedValue({ limit: 50, used: 13, windowMs: 3_600_000 });
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.resetAllMocks();
});

describe('AI assist panel', () => {
  it('when unavailable shows only the administrator note', async () => {
    const w = mountPanel({ unavailable: true, currentBody: '<p>Hi</p>' });
    await flushPromises();
    expect(w.find('.ai-unavailable').text()).toMatch(/not available.*administrator can enable it in the administration console/);
    expect(w.find('[role="tablist"]').exists()).toBe(false);
    expect(w.find('.ai-translate').exists()).toBe(false);
  });

  it('shows the usage badge and raises close from its close button', async () => {
    const w = mountPanel();
    await flushPromises();
    expect(w.find('.ai-usage-badge').text()).toBe('37 / 50 this hour');
    await w.find('.ai-assist-close').trigger('click');
    expect(w.emitted('close')).toHaveLength(1);
  });

  it('without a message to reply to opens on Translate and keeps drafting unavailable', async () => {
    const w = mountPanel({ currentBody: '<p>Hello</p>' });
    expect(w.find('[data-tab="translate"]').attributes('aria-selected')).toBe('true');
    await w.find('[data-tab="draft"]').trigger('click');
    expect(w.find('.ai-draft-hint').text()).toBe('Open a message to reply to first.');
    expect(w.find('.ai-generate').attributes('disabled')).toBeDefined();
    await w.find('.ai-generate').trigger('click');
    expect(api.aiDraftReply).not.toHaveBeenCalled();
  });

  it('drafts a reply with the chosen language, tone and instructions, previews it sanitised and inserts it', async () => {
    let answer!: (value: unknown) => void;
    api.aiDraftReply.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const w = mountPanel(REPLY);
    expect(w.find('[data-tab="draft"]').attributes('aria-selected')).toBe('true');
    expect(w.find('.ai-draft-hint').exists()).toBe(false);
    await choose(w, 'ai-draft-language', 'German');
    await choose(w, 'ai-tone', 'Friendly');
    await w.find('#ai-instructions').setValue('  Say I can meet on Tuesday ');
    await w.find('.ai-generate').trigger('click');

    expect(api.aiDraftReply).toHaveBeenCalledWith('mb1', {
      messageId: 'm1.eml', folder: 'INBOX', targetLanguage: 'de', tone: 'friendly', userInstructions: 'Say I can meet on Tuesday',
    });
    expect(w.find('.ai-generate').text()).toBe('Drafting...');
    expect(w.find('.ai-generate .ai-spinner').exists()).toBe(true);
    expect(w.find('.ai-generate').attributes('disabled')).toBeDefined();

    answer({ draft: '<p>Hallo Mira,</p><p>Dienstag passt.<img src="x" onerror="alert(1)"></p><script>alert(2)</script>' });
    await flushPromises();
    const preview = w.find('.ai-draft-preview');
    expect(preview.findAll('p').map((p) => p.text())).toEqual(['Hallo Mira,', 'Dienstag passt.']);
    expect(preview.html()).not.toMatch(/onerror|script/);

    await w.find('.ai-insert').trigger('click');
    const inserted = w.emitted<[string]>('insert')![0][0];
    expect(inserted).toBe('<p>Hallo Mira,</p><p>Dienstag passt.<img src="x"></p>');
  });

  it('turns a plain-text draft into paragraphs, regenerates and discards', async () => {
    api.aiDraftReply.mockResolvedValueOnce({ draft: 'Hi,\n\n1 < 2 is true' }).mockResolvedValueOnce({ draft: 'Second take' });
    const w = mountPanel(REPLY);
    await w.find('.ai-generate').trigger('click');
    await flushPromises();
    expect(w.find('.ai-draft-preview').element.innerHTML).toBe('<p>Hi,</p><p>1 &lt; 2 is true</p>');
    await w.find('.ai-regenerate').trigger('click');
    await flushPromises();
    expect(w.find('.ai-draft-preview').text()).toBe('Second take');
    expect(api.aiDraftReply).toHaveBeenCalledTimes(2);
    await w.find('.ai-discard').trigger('click');
    expect(w.find('.ai-draft-result').exists()).toBe(false);
  });

  it('on a rate-limited reply shows the error and keeps the previous draft; a tab switch clears the error', async () => {
    api.aiDraftReply
      .mockResolvedValueOnce({ draft: 'Earlier draft' })
      .mockRejectedValueOnce(new ApiError('AI request limit reached', 429, { code: 'rate_limited' }));
    const w = mountPanel(REPLY);
    await w.find('.ai-generate').trigger('click');
    await flushPromises();
    await w.find('.ai-regenerate').trigger('click');
    await flushPromises();
    expect(w.find('.ai-error').text()).toBe('You have reached the AI request limit for this hour. Try again later.');
    expect(w.find('.ai-draft-preview').text()).toBe('Earlier draft');
    expect(w.find('.ai-generate').attributes('disabled')).toBeUndefined();

    await w.find('[data-tab="translate"]').trigger('click');
    await w.find('[data-tab="draft"]').trigger('click');
    expect(w.find('.ai-error').exists()).toBe(false);
  });

  it.each([
    ['only an image', '<p><img src="data:image/png;base64,AAAA"></p>'],
    ['an empty body', ''],
  ])('keeps Translate disabled for %s', (_label, body) => {
    const w = mountPanel({ currentBody: body });
    expect(w.find('.ai-source-text').text()).toBe('Type something in the reply first.');
    expect(w.find('.ai-translate').attributes('disabled')).toBeDefined();
  });

  it('translates the plain text of the body and offers the result', async () => {
    let answer!: (value: unknown) => void;
    api.aiTranslate.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const w = mountPanel({ currentBody: '<p>Hi Mira,</p><p><br></p><p>see you <b>soon</b></p>' });
    expect(w.find('.ai-source-text').text()).toBe('Hi Mira,\n\nsee you soon');
    expect(w.find('.ai-translation').text()).toBe('Click Translate to see the result.');
    await choose(w, 'ai-source-language', 'English');
    await choose(w, 'ai-target-language', 'German');
    await w.find('.ai-translate').trigger('click');
    expect(w.find('.ai-translate').text()).toBe('Translating...');
    answer({ translated: 'Hallo Mira,\n\nbis <bald> & tschüss', detectedSourceLanguage: 'en' });
    await flushPromises();
    expect(api.aiTranslate).toHaveBeenCalledWith('mb1', { text: 'Hi Mira,\n\nsee you soon', sourceLanguage: 'en', targetLanguage: 'de' });
    expect(w.find('.ai-translation').text()).toBe('Hallo Mira,\n\nbis <bald> & tschüss');

    await w.find('.ai-replace').trigger('click');
    await w.find('.ai-keep-both').trigger('click');
    const html = '<p>Hallo Mira,</p><p>bis &lt;bald&gt; &amp; tschüss</p>';
    expect(w.emitted('insert')).toEqual([[html]]);
    expect(w.emitted('append')).toEqual([[html]]);

    await w.find('.ai-discard').trigger('click');
    expect(w.find('.ai-replace').exists()).toBe(false);
    expect(w.find('.ai-translation').text()).toBe('Click Translate to see the result.');
  });

  it('starts afresh on every opening', async () => {
    api.aiTranslate.mockResolvedValueOnce({ translated: 'Hallo' });
    const first = mountPanel({ currentBody: '<p>Hello</p>' });
    await choose(first, 'ai-target-language', 'German');
    await first.find('.ai-translate').trigger('click');
    await flushPromises();
    first.unmount();
    const second = mountPanel({ currentBody: '<p>Hello</p>' });
    expect(second.find('.ai-translation').text()).toBe('Click Translate to see the result.');
    expect((second.find('#ai-target-language').element as HTMLInputElement).value).toBe('English');
  });
});

describe('AI assist button', () => {
  it.each([
    [false, 'AI Assist', 'text-gray-500'],
    [true, 'Close AI Assist', 'text-blue-600'],
  ])('active %s is titled %s', async (active, title, colour) => {
    const w = mount(AiAssistButton, { props: { active }, global: { plugins: [i18n] } });
    expect(w.attributes('title')).toBe(title);
    expect(w.classes()).toContain(colour);
    expect(w.text()).toBe('AI');
    await w.trigger('click');
    expect(w.emitted('toggle')).toHaveLength(1);
    w.unmount();
  });
});
