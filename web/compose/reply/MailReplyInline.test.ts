// @vitest-environment jsdom
// DOMPurify needs a standards DOM; happy-dom lets markup through unsanitised.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h } from 'vue';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { message as fixtureMessage } from '@/data/offline/test-fixture';
import type { MailMessage } from '@/data/offline';
import { i18n } from '@/i18n';
import { useToast } from '@/ui/toast';
import MailReplyInline from './MailReplyInline.vue';
import ReplyAllGuardModal from './ReplyAllGuardModal.vue';
import type { ReplyDraftEvent, ReplySendEvent } from './reply-events';
import { dropReply, keptReply, noteReplySendOver, noteReplySending, reloadKeptRepliesForTests } from '../keeper/kept-replies';
import { useConfirmation } from '@/ui/confirmation';

const api = vi.hoisted(() => ({ uploadAttachment: vi.fn(), autocompleteContacts: vi.fn(async () => ({ contacts: [] })) }));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));

// The rich-text editor needs a real layout engine; a text area stands in for its HTML and
// records what the reply's buttons insert.
const inserted: string[] = [];
const EditorStub = defineComponent({
  props: { modelValue: { type: String, default: '' }, placeholder: { type: String, default: '' }, compact: Boolean },
  emits: ['update:modelValue'],
  setup(props, { emit, expose }) {
    expose({
      insertText: (text: string, where = 'start') => inserted.push(`text ${where} ${JSON.stringify(text)}`),
      insertLink: (url: string) => inserted.push(`link ${url}`),
      focus: () => inserted.push('focus'),
    });
    return () =>
      h('textarea', {
        class: 'editor-stub',
        placeholder: props.placeholder,
        value: props.modelValue,
        onInput: (e: Event) => emit('update:modelValue', (e.target as HTMLTextAreaElement).value),
      });
  },
});

const ANN = { email: 'ann@example.com', name: 'Ann' };
const BO = { email: 'bo@example.com' };

function answered(extra: Partial<MailMessage> = {}): MailMessage {
  return fixtureMessage('m1', 'inbox', new Date(2026, 0, 5, 9, 30).toISOString(), {
    subject: 'RE: Fwd: Plan',
    messageId: '<m1@x>',
    inReplyTo: '<m0@x>',
    bodyText: 'Original < text',
    ...extra,
  });
}

let wrapper: VueWrapper | undefined;
const matchMedia = (wide: boolean) =>
  vi.fn(() => ({ matches: wide, addEventListener: vi.fn(), removeEventListener: vi.fn() }) as unknown as MediaQueryList);

function mountReply(props: Record<string, unknown> = {}, options: { wide?: boolean } = {}) {
  window.matchMedia = matchMedia(options.wide ?? true);
  wrapper = mount(MailReplyInline, {
    props: { message: answered(), currentMailbox: 'dana@velmora.test', mailboxId: 'mb1', replyMode: 'reply', initialRecipients: [ANN], ...props },
    global: { plugins: [i18n], stubs: { ReplyEditor: EditorStub } },
    attachTo: document.body,
  });
  return wrapper;
}

const sends = (w: VueWrapper) => (w.emitted('send') ?? []).map((args) => args[0] as ReplySendEvent);
const toField = (w: VueWrapper) => w.findAll('.reply-to .recipient-chip').map((chip) => chip.attributes('data-email'));

beforeEach(() => {
  inserted.splice(0);
  useToast().toasts.value.splice(0);
  localStorage.clear();
  reloadKeptRepliesForTests();
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe('inline reply', () => {
  it('sends the reply with the computed subject, the escaped quote and the threading headers', async () => {
    const w = mountReply();
    expect((w.find('input.reply-subject').element as HTMLInputElement).placeholder).toBe('Re: Fwd: Plan');
    await w.find('textarea.editor-stub').setValue('<p>Thanks</p>');
    await w.find('button.reply-send').trigger('click');
    const [event] = sends(w);
    expect(event).toMatchObject({ to: [ANN], subject: 'Re: Fwd: Plan', mode: 'reply', inReplyTo: '<m1@x>', references: '<m0@x> <m1@x>' });
    expect(event.body).toMatch(/^<p>Thanks<\/p><br><div class="velmora-quote"><p>On Jan 5 09:30 AM, Ann wrote:<\/p><blockquote style="[^"]+"><p>Original &lt; text<\/p><\/blockquote><\/div>$/);
    // Sending holds until the page answers.
    expect(w.find('button.reply-send').text()).toBe('Sending...');
    expect(w.find('button.reply-send').attributes('disabled')).toBeDefined();
    await w.find('button.reply-send').trigger('click');
    expect(sends(w)).toHaveLength(1);
    await w.setProps({ sendResetNonce: 1 });
    expect(w.find('button.reply-send').text()).toBe('Send');
  });

  it('replies without quote block or attribution to a message with nothing to quote', async () => {
    const w = mountReply({ message: answered({ bodyText: '', bodyHtml: '', preview: '' }) });
    await w.find('textarea.editor-stub').setValue('<p>Ok</p>');
    await w.find('button.reply-send').trigger('click');
    expect(sends(w)[0].body).toBe('<p>Ok</p>');
  });

  /** The quote's editable copy, inside the block's shadow root. */
  const quoteEditable = (w: VueWrapper) => w.get('.reply-quote-host').element.shadowRoot!.querySelector<HTMLElement>('.reply-quote-edit')!;
  const edit = (editable: HTMLElement, html: string) => {
    editable.innerHTML = html;
    editable.dispatchEvent(new Event('input'));
  };

  it('sends the shown quote as edited, sanitised', async () => {
    const w = mountReply({ message: answered({ bodyHtml: '<p>Hello <b>team</b></p>' }) });
    await w.find('button.reply-quote-toggle').trigger('click');
    const editable = quoteEditable(w);
    expect(w.find('.reply-quote-attribution').text()).toBe('On Jan 5 09:30 AM, Ann wrote:');
    expect(editable.innerHTML).toBe('<p>Hello <b>team</b></p>');
    expect(editable.isContentEditable || editable.contentEditable === 'true').toBe(true);
    edit(editable, '<p>Hello</p><img src="x.png" onerror="steal()"><script>steal()</script>');
    await w.find('button.reply-send').trigger('click');
    expect(sends(w)[0].body).toContain('<blockquote style="margin:0 0 0 0.8ex;border-left:1px solid #ccc;padding-left:1ex;"><p>Hello</p><img src="x.png"></blockquote>');
    // Hidden again, the message itself is quoted.
    await w.setProps({ sendResetNonce: 1 });
    await w.find('button.reply-quote-toggle').trigger('click');
    await w.find('button.reply-send').trigger('click');
    expect(sends(w)[1].body).toContain('<p>Hello <b>team</b></p>');
  });

  it('shows the quote blocked and contained, and sends what the message had', async () => {
    const html = '<p>News</p><img src="https://t.test/pixel.gif" title="Pixel" style="width:1px"><div style="position:fixed;inset:0">cover</div>';
    const w = mountReply({ message: answered({ bodyHtml: html }) });
    await w.find('button.reply-quote-toggle').trigger('click');
    const editable = quoteEditable(w);
    const img = editable.querySelector('img')!;
    expect(img.getAttribute('src')).not.toContain('t.test');
    expect(img.getAttribute('data-blocked-src')).toBe('https://t.test/pixel.gif');
    expect(editable.querySelector('div')!.getAttribute('style')).toBe('position:static;inset:0');
    editable.querySelector('p')!.textContent = 'News, edited';
    editable.dispatchEvent(new Event('input'));
    await w.find('button.reply-send').trigger('click');
    const sent = new DOMParser().parseFromString(sends(w)[0].body, 'text/html').querySelector('blockquote')!;
    expect(sent.querySelector('p')!.textContent).toBe('News, edited');
    expect(sent.querySelector('img')!.outerHTML).toBe('<img src="https://t.test/pixel.gif" title="Pixel" style="width:1px">');
    expect(sent.querySelector('div')!.getAttribute('style')).toBe('position:fixed;inset:0');
    expect(sent.querySelectorAll('[data-velmora-original], [data-blocked-src]')).toHaveLength(0);
  });

  it('empties the recipients for a forward and restores them for a reply', async () => {
    const w = mountReply({ replyMode: 'replyall', initialRecipients: [ANN, BO] });
    expect(toField(w)).toEqual(['ann@example.com', 'bo@example.com']);
    await w.find('button.reply-mode-button').trigger('click');
    await w.find('[data-mode-choice="forward"]').trigger('click');
    expect(w.emitted('switch-mode')).toEqual([['forward']]);
    expect(toField(w)).toEqual([]);
    expect(w.find('.reply-mode-menu').exists()).toBe(false);
    expect((w.find('input.reply-subject').element as HTMLInputElement).placeholder).toBe('Fwd: Fwd: Plan');
    // The page answers with the new mode and the recipients for it.
    await w.setProps({ replyMode: 'forward', initialRecipients: [] });
    expect(toField(w)).toEqual([]);
    await w.setProps({ replyMode: 'reply', initialRecipients: [ANN] });
    expect(toField(w)).toEqual(['ann@example.com']);
    expect(w.attributes('data-mode')).toBe('reply');
  });

  it('keeps the recipient edits while the page hands over equal recipients again', async () => {
    const w = mountReply();
    await w.find('.reply-to input').setValue('ann@example.com, cy@example.com');
    await w.find('.reply-to input').trigger('keydown', { key: 'Enter' });
    await w.setProps({ initialRecipients: [{ ...ANN }] });
    await w.find('button.reply-send').trigger('click');
    expect(sends(w)[0].to.map((entry) => entry.email)).toEqual(['ann@example.com', 'cy@example.com']);
  });

  it('saves a draft without the quote, showing "Saving..." for 800 ms', async () => {
    vi.useFakeTimers();
    const w = mountReply();
    await w.find('input.reply-subject').setValue('  Other  ');
    await w.find('textarea.editor-stub').setValue('<p>Later</p>');
    await w.find('button.reply-save').trigger('click');
    expect(w.emitted('save-draft')?.[0][0] as ReplyDraftEvent).toEqual({
      replyId: expect.stringMatching(/^m1#\d+$/),
      keptKey: 'm1',
      to: [ANN],
      subject: 'Other',
      body: '<p>Later</p>',
      inReplyTo: '<m1@x>',
      references: '<m0@x> <m1@x>',
    });
    expect(w.find('button.reply-save').text()).toBe('Saving...');
    vi.advanceTimersByTime(800);
    await flushPromises();
    expect(w.find('button.reply-save').text()).toBe('Save draft');
  });

  it('refuses to send while an upload runs or one failed, and sends only ready files', async () => {
    let finish: (value: { blobId: string }) => void = () => {};
    api.uploadAttachment.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    api.uploadAttachment.mockRejectedValueOnce(new Error('Too large'));
    const w = mountReply();
    const input = w.find('input.reply-file-input');
    const file = (name: string) => new File(['x'], name, { type: 'text/plain' });
    Object.defineProperty(input.element, 'files', { value: [file('a.exe'), file('b.txt')], configurable: true });
    void input.trigger('change');
    await flushPromises();
    expect(w.find('button.reply-send').attributes('disabled')).toBeDefined();
    const ids = w.findAll('.reply-attachment').map((chip) => chip.attributes('data-status'));
    expect(ids).toEqual(['uploading', 'queued']);

    finish({ blobId: 'blob-a' });
    await flushPromises();
    expect(w.findAll('.reply-attachment').map((chip) => chip.attributes('data-status'))).toEqual(['ready', 'error']);
    const toasts = () => useToast().toasts.value.map((toast) => `${toast.title}: ${toast.message ?? ''}`);
    expect(toasts()).toContain('Attach failed: b.txt: Too large');
    await w.find('button.reply-send').trigger('click');
    expect(sends(w)).toEqual([]);
    expect(toasts()).toContain('Attach failed: Remove failed attachments before sending');

    await w.findAll('.reply-attachment-remove')[1].trigger('click');
    await w.find('button.reply-send').trigger('click');
    // No file type is blocked in a reply.
    expect(sends(w)[0].attachments).toEqual([{ blobId: 'blob-a', name: 'a.exe', type: 'text/plain', size: 1 }]);
  });

  it('inserts links, emoji and the signature through the editor, and focuses it after 150 ms', async () => {
    vi.useFakeTimers();
    const w = mountReply({}, { wide: false });
    vi.advanceTimersByTime(149);
    await flushPromises();
    expect(inserted).toEqual([]);
    vi.advanceTimersByTime(1);
    await flushPromises();
    expect(inserted).toEqual(['focus']);

    vi.spyOn(window, 'prompt').mockReturnValueOnce(' https://velmora.test/doc ').mockReturnValueOnce('');
    for (const entry of ['Insert link', 'Insert link', 'Insert emoji', 'Signature']) {
      await w.find('button.reply-more').trigger('click');
      const item = w.findAll('.reply-more-menu button').find((button) => button.text() === entry);
      await item!.trigger('click');
    }
    expect(window.prompt).toHaveBeenCalledWith('Enter URL');
    expect(inserted.slice(1)).toEqual(['link https://velmora.test/doc', 'text start "🙂"', 'text end "\\n\\n— dana@velmora.test\\n"']);
  });

  it('on a phone shows the top bar instead of the avatar; Escape and outside clicks close the More menu', async () => {
    const w = mountReply({ replyMode: 'replyall' }, { wide: false });
    expect(w.find('.reply-avatar').exists()).toBe(false);
    expect(w.find('.reply-title').text()).toBe('Reply all');
    expect(w.find('button.reply-attach').exists()).toBe(false);
    await w.find('button.reply-more').trigger('click');
    expect(w.find('.reply-more-menu').exists()).toBe(true);
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await flushPromises();
    expect(w.find('.reply-more-menu').exists()).toBe(false);
    await w.find('button.reply-more').trigger('click');
    document.body.click();
    await flushPromises();
    expect(w.find('.reply-more-menu').exists()).toBe(false);
    await w.find('button.reply-close').trigger('click');
    await w.find('button.reply-discard').trigger('click');
    expect(w.emitted('cancel')).toHaveLength(2);
  });

  it('on a wide screen shows the avatar with the mailbox initial and the inline buttons', () => {
    const w = mountReply();
    expect(w.find('.reply-avatar').text()).toBe('D');
    expect(w.find('.reply-topbar').exists()).toBe(false);
    expect(['Attach file', 'Insert link', 'Insert emoji'].every((title) => w.find(`button[title="${title}"]`).exists())).toBe(true);
  });
});

describe('the kept reply', () => {
  it('keeps what was typed from the first keystroke, and brings it back on the same message after a read-state rename', async () => {
    const w = mountReply({ message: answered({ _id: 'm1:2,' }) });
    await w.find('input.reply-subject').setValue('Figures');
    await w.find('textarea.editor-stub').setValue('<p>Numbers are in</p>');
    await w.find('.reply-to input').setValue('bo@example.com');
    await w.find('.reply-to input').trigger('keydown', { key: 'Enter' });
    await flushPromises();
    expect(keptReply('mb1', 'm1')).toMatchObject({ typedSubject: 'Figures', body: '<p>Numbers are in</p>' });
    w.unmount();
    wrapper = undefined;
    // Leaving the screen says where the reply went.
    expect(useToast().toasts.value.map((toast) => toast.title)).toContain('Reply kept');

    const back = mountReply({ message: answered({ _id: 'm1:2,S' }) });
    expect((back.find('input.reply-subject').element as HTMLInputElement).value).toBe('Figures');
    expect((back.find('textarea.editor-stub').element as HTMLTextAreaElement).value).toBe('<p>Numbers are in</p>');
    expect(toField(back)).toEqual(['ann@example.com', 'bo@example.com']);
    // The same message in another mailbox has nothing kept.
    back.unmount();
    wrapper = undefined;
    const other = mountReply({ mailboxId: 'mb2' });
    expect((other.find('textarea.editor-stub').element as HTMLTextAreaElement).value).toBe('');
  });

  // After a reload the reply may be opened by hand while the send it had out is looked up.
  it.each([
    ['found sent: the reply closes', true],
    ['found not sent: Send comes back', false],
  ])('holds Send while the send the kept reply had out is looked up; %s', async (_outcome, wentOut) => {
    const typed = mountReply();
    await typed.find('textarea.editor-stub').setValue('<p>Numbers are in</p>');
    await flushPromises();
    noteReplySending('mb1', 'm1', '<sent@x>');
    typed.unmount();
    const w = mountReply();
    expect((w.find('textarea.editor-stub').element as HTMLTextAreaElement).value).toBe('<p>Numbers are in</p>');
    expect(w.find('.reply-send').attributes('disabled')).toBeDefined();
    await w.find('.reply-send').trigger('click');
    await flushPromises();
    expect(sends(w)).toEqual([]);

    noteReplySendOver('mb1', 'm1');
    if (wentOut) dropReply('mb1', 'm1');
    await flushPromises();
    // Gone out, the reply asks to close; not sent, it stays and sends with a press.
    expect(w.emitted('cancel')?.length ?? 0).toBe(wentOut ? 1 : 0);
    await w.find('.reply-send').trigger('click');
    await flushPromises();
    expect(sends(w)).toHaveLength(wentOut ? 0 : 1);
  });

  it('keeps a file still uploading, and on the way back uploads it again or asks for it again', async () => {
    api.uploadAttachment.mockImplementation(() => new Promise(() => undefined));
    const w = mountReply();
    const input = w.find('input[type="file"]');
    const large = new File([new Uint8Array(300 * 1024)], 'scan.pdf', { type: 'application/pdf' });
    Object.defineProperty(input.element, 'files', { value: [new File(['step one'], 'plan.txt', { type: 'text/plain' }), large], configurable: true });
    await input.trigger('change');
    await vi.waitFor(() => expect(keptReply('mb1', 'm1')?.uploads).toEqual([
      { name: 'plan.txt', size: 8, type: 'text/plain', data: btoa('step one') },
      { name: 'scan.pdf', size: 300 * 1024, type: 'application/pdf' },
    ]));
    w.unmount();
    wrapper = undefined;
    api.uploadAttachment.mockReset();
    api.uploadAttachment.mockResolvedValue({ blobId: 'b9', type: 'text/plain', size: 8 });
    const back = mountReply();
    await flushPromises();
    expect(back.findAll('.reply-attachment').map((chip) => [chip.find('.reply-attachment-name').text(), chip.attributes('data-status')])).toEqual([
      ['scan.pdf', 'error'],
      ['plan.txt', 'ready'],
    ]);
    expect(back.find('.reply-attachment-error').text()).toBe('Attach it again: it was still uploading when the app closed');
    expect(api.uploadAttachment).toHaveBeenCalledOnce();
    expect(useToast().toasts.value.map((toast) => toast.message)).toContain('scan.pdf: still uploading when the app closed, and too large to keep on this device. Attach them again.');
  });

  it.each([
    ['keeps it when the user cancels', false, true],
    ['drops it when the user agrees', true, false],
  ])('asks before discarding typed text, and %s', async (_name, agree, stays) => {
    const w = mountReply();
    await w.find('textarea.editor-stub').setValue('<p>Half a thought</p>');
    await w.find('button.reply-discard').trigger('click');
    await flushPromises();
    const asked = useConfirmation().confirmations.value[0];
    expect(asked.title).toBe('Discard draft?');
    useConfirmation().answer(asked.id, agree);
    await new Promise((resolve) => setTimeout(resolve, 250));
    await flushPromises();
    expect(w.emitted('cancel')?.length ?? 0).toBe(agree ? 1 : 0);
    expect(keptReply('mb1', 'm1') !== undefined).toBe(stays);
    useConfirmation().clear();
  });

  it('keeps nothing for a reply opened and left untouched', async () => {
    const w = mountReply();
    await w.find('textarea.editor-stub').setValue('<p><br></p>');
    w.unmount();
    wrapper = undefined;
    expect(keptReply('mb1', 'm1')).toBeUndefined();
    expect(useToast().toasts.value).toEqual([]);
  });
});

describe('reply-all guard dialog', () => {
  it.each([
    [6, 'This will send to 6 recipients. Double-check you meant to loop everyone in.'],
    [1, 'This will send to 1 recipient. Double-check you meant to loop everyone in.'],
  ])('counts %i recipients', (count, text) => {
    wrapper = mount(ReplyAllGuardModal, { props: { modelValue: true, recipientCount: count }, attachTo: document.body, global: { plugins: [i18n] } });
    expect(document.body.querySelector('#reply-all-guard-title')?.textContent).toBe("You're about to Reply All");
    expect(document.body.querySelector('.reply-all-guard-text')?.textContent?.replace(/\s+/g, ' ').trim()).toBe(text);
  });

  it.each([
    ['.reply-all-guard-all', 'reply-all'],
    ['.reply-all-guard-only', 'reply-only'],
    ['.reply-all-guard-cancel', 'cancel'],
    ['.reply-all-guard-backdrop', 'cancel'],
  ])('%s closes the dialog, then answers %s', async (selector, event) => {
    const order: string[] = [];
    wrapper = mount(ReplyAllGuardModal, {
      props: {
        modelValue: true,
        recipientCount: 6,
        'onUpdate:modelValue': (value: boolean) => order.push(`update ${value}`),
        onReplyAll: () => order.push('reply-all'),
        onReplyOnly: () => order.push('reply-only'),
        onCancel: () => order.push('cancel'),
      },
      attachTo: document.body,
      global: { plugins: [i18n] },
    });
    (document.body.querySelector(selector) as HTMLElement).click();
    await flushPromises();
    expect(order).toEqual(['update false', event]);
  });

  it('shows nothing while closed', () => {
    wrapper = mount(ReplyAllGuardModal, { props: { modelValue: false, recipientCount: 6 }, attachTo: document.body, global: { plugins: [i18n] } });
    expect(document.body.querySelector('.reply-all-guard')).toBeNull();
  });
});
