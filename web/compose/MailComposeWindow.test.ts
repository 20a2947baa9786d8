// @vitest-environment jsdom
// DOMPurify needs a standards DOM: applied templates are sanitised.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { useConfirmation } from '@/ui/confirmation';
import { useToast } from '@/ui/toast';
import MailComposeWindow from './MailComposeWindow.vue';
import { EditorStub } from './test-fixture';

const api = vi.hoisted(() => ({
  getQuota: vi.fn(),
  autocompleteContacts: vi.fn(),
  getIdentities: vi.fn(),
  getUserSettings: vi.fn(),
  getTemplates: vi.fn(),
  uploadAttachment: vi.fn(),
  sendConfidential: vi.fn(),
  sendScheduled: vi.fn(),
}));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));

let wrapper: VueWrapper | undefined;

function mountWindow(props: Record<string, unknown> = {}) {
  wrapper = mount(MailComposeWindow, {
    props: { mailboxId: 'mb1', from: 'dana@velmora.test', ...props },
    global: { plugins: [i18n], stubs: { ComposeEditor: EditorStub } },
    attachTo: document.body,
  });
  return wrapper;
}

async function write(w: VueWrapper, { to = '', subject = '', body = '' }) {
  if (to) await w.find('.compose-to input').setValue(to);
  if (to) await w.find('.compose-to input').trigger('keydown', { key: 'Enter' });
  if (subject) await w.find('input.compose-subject').setValue(subject);
  if (body) await w.find('textarea.editor-stub').setValue(body);
}

beforeEach(() => {
  api.getQuota.mockResolvedValue({ usedBytes: 0, limitBytes: 1, usedPercent: 0 });
  api.sendConfidential.mockResolvedValue({});
  api.autocompleteContacts.mockResolvedValue({ contacts: [] });
  api.getIdentities.mockResolvedValue({ identities: [] });
  api.getUserSettings.mockResolvedValue({ settings: {} });
  api.getTemplates.mockResolvedValue({ templates: [] });
  useToast().toasts.value.splice(0);
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  useConfirmation().clear();
  vi.useRealTimers();
  vi.clearAllMocks();
});

const toastTitles = () => useToast().toasts.value.map((toast) => `${toast.title}: ${toast.message ?? ''}`);

describe('compose window', () => {
  it('sends what was written, with the draft id and options, and waits for the root', async () => {
    const w = mountWindow({ initialDraftId: 'd1', identityId: 'fallback' });
    await write(w, { to: '"Mira" <mira@northwind.example>, jo@x.example', subject: 'Plans', body: '<p>Hi</p>' });
    await w.find('.compose-more').trigger('click');
    await w.find('input.compose-read-receipt').setValue(true);
    await w.find('input.compose-plain-text').setValue(true);
    await w.find('.compose-send').trigger('click');
    await flushPromises();
    expect(w.emitted('send')?.[0][0]).toEqual({
      from: 'dana@velmora.test',
      to: [{ email: 'mira@northwind.example', name: 'Mira' }, { email: 'jo@x.example' }],
      cc: [],
      bcc: [],
      subject: 'Plans',
      body: '<p>Hi</p>',
      requestReadReceipt: true,
      plainText: true,
      draftId: 'd1',
    });
    expect(w.find('.compose-send').text()).toBe('Sending…');
    expect(w.find('.compose-send').attributes('disabled')).toBeDefined();
    // The root reports a failure by raising the nonce: Send works again.
    await w.setProps({ sendResetNonce: 1 });
    expect(w.find('.compose-send').attributes('disabled')).toBeUndefined();
  });

  it('asks before sending without a subject, even in confidential mode', async () => {
    const w = mountWindow();
    await write(w, { to: 'mira@northwind.example' });
    await w.find('.compose-more').trigger('click');
    await w.find('.compose-confidential').trigger('click');
    document.querySelector<HTMLButtonElement>('.confidential-save')!.click();
    await flushPromises();
    expect(w.find('.compose-confidential-banner').text()).toContain('Confidential mode on. Expires in 7 days');
    await w.find('.compose-send').trigger('click');
    await flushPromises();
    expect(document.querySelector('.compose-no-subject')?.textContent).toContain('Send without a subject?');
    expect(api.sendConfidential).not.toHaveBeenCalled();
    document.querySelector<HTMLButtonElement>('.compose-send-anyway')!.click();
    await flushPromises();
    expect(api.sendConfidential).toHaveBeenCalledWith('mb1', expect.objectContaining({ to: 'mira@northwind.example', expiresInDays: 7 }));
    expect(w.emitted('sent-externally')).toHaveLength(1);
    expect(w.emitted('send')).toBeUndefined();
  });

  it.each([
    [{ emailsPerDay: 80, emailsSentToday: 40 }, '', false],
    [{ emailsPerDay: 80, emailsSentToday: 41 }, '41/80 sends today', false],
    [{ emailsPerDay: 80, emailsSentToday: 80 }, 'Daily send limit reached (80/80)', true],
    [{ emailsPerDay: 0 }, 'Sending is disabled for this mailbox', true],
  ])('shows the daily quota %j', async (quota, line, disabled) => {
    api.getQuota.mockResolvedValue({ usedBytes: 0, limitBytes: 1, usedPercent: 0, ...quota });
    const w = mountWindow();
    await flushPromises();
    expect(w.find('.compose-quota').exists() ? w.find('.compose-quota').text() : '').toBe(line);
    expect(w.find('.compose-send').attributes('disabled') !== undefined).toBe(disabled);
  });

  it('adds a blocked chip without uploading, and Send stays possible', async () => {
    const w = mountWindow();
    const input = w.find('input.compose-file-input');
    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'invoice.EXE')], configurable: true });
    await input.trigger('change');
    await flushPromises();
    expect(api.uploadAttachment).not.toHaveBeenCalled();
    expect(w.find('.compose-attachment[data-status="blocked"]').text()).toContain('Blocked for security reasons!');
    expect(w.find('.compose-send').attributes('disabled')).toBeUndefined();
  });

  it.each([
    ['unsaved text', {}, 'Discard draft?'],
    ['a stored draft', { initialDraftId: 'd1' }, 'Delete draft?'],
  ])('asks before discarding %s', async (_name, props, title) => {
    const w = mountWindow(props);
    await write(w, { body: '<p>unsaved</p>' });
    await w.find('.compose-discard').trigger('click');
    await flushPromises();
    const confirmation = useConfirmation().confirmations.value[0];
    expect(confirmation.title).toBe(title);
    useConfirmation().answer(confirmation.id, true);
    // The answer arrives once the dialog has faded out.
    await new Promise((resolve) => setTimeout(resolve, 250));
    await flushPromises();
    expect(w.emitted('discard')?.[0][0]).toEqual('initialDraftId' in props ? { draftId: 'd1' } : {});
  });

  it('discards an untouched new message without asking', async () => {
    const w = mountWindow();
    await w.find('.compose-discard').trigger('click');
    await flushPromises();
    expect(useConfirmation().confirmations.value).toEqual([]);
    expect(w.emitted('discard')).toHaveLength(1);
  });

  it.each([
    ['an untouched window', async () => undefined, false, {}],
    ['a stored draft without changes', async () => undefined, false, { initialDraftId: 'd1' }],
    ['unsaved text', (w: VueWrapper) => write(w, { body: '<p>unsaved</p>' }), true],
    ['a picked sender', (w: VueWrapper) => w.findComponent({ name: 'SendAsSelector' }).vm.$emit('update:modelValue', 'id-2'), true],
    ['a window that came back with changes never saved', async () => undefined, true, { savedState: '{"saved":"earlier"}' }],
  ] as [string, (w: VueWrapper) => Promise<unknown>, boolean, Record<string, unknown>?][])('closes with X: %s', async (_name, change, asks, props = {}) => {
    const w = mountWindow(props);
    await change(w);
    await w.vm.$nextTick();
    await w.find('.compose-close').trigger('click');
    await flushPromises();
    const asked = useConfirmation().confirmations.value[0];
    if (!asks) {
      expect(asked).toBeUndefined();
      expect(w.emitted('close')).toHaveLength(1);
      return;
    }
    expect(asked.title).toBe('Close without saving?');
    // Cancel keeps the window and what it holds.
    useConfirmation().answer(asked.id, false);
    await new Promise((resolve) => setTimeout(resolve, 250));
    await flushPromises();
    expect(w.emitted('close')).toBeUndefined();
    await w.find('.compose-close').trigger('click');
    await flushPromises();
    useConfirmation().answer(useConfirmation().confirmations.value[0].id, true);
    await new Promise((resolve) => setTimeout(resolve, 250));
    await flushPromises();
    expect(w.emitted('close')).toHaveLength(1);
  });

  it('saves only changes, once, and reports the edit state half a second after the last edit', async () => {
    vi.useFakeTimers();
    const w = mountWindow({ initialSubject: 'Plans', initialBody: '<p>Hi</p>', initialDraftId: 'd1' });
    // As it opens the window tells the record what counts as unchanged.
    const opened = w.emitted('context-update')?.[0][0] as { savedState: string };
    expect(opened.savedState).toEqual(expect.any(String));
    expect(w.find('.compose-save').attributes('disabled')).toBeDefined();
    await write(w, { body: '<p>Hi there</p>' });
    vi.advanceTimersByTime(300);
    await write(w, { subject: 'Plans v2' });
    vi.advanceTimersByTime(499);
    expect(w.emitted('context-update')).toHaveLength(1);
    vi.advanceTimersByTime(1);
    const edited = { to: [], cc: [], bcc: [], subject: 'Plans v2', body: '<p>Hi there</p>', identityId: '', attachments: [], uploads: [] };
    expect(w.emitted('context-update')?.[1]).toEqual([edited]);
    await w.find('.compose-save').trigger('click');
    const saved = w.emitted('save-draft')?.[0][0] as { state: string };
    expect(saved).toEqual({ ...edited, oldDraftId: 'd1', revision: 1, state: expect.any(String) });
    expect(w.find('.compose-save').text()).toBe('Saving...');
    vi.advanceTimersByTime(800);
    await w.vm.$nextTick();
    // Not stored yet (or failed): the window still counts as changed.
    expect(w.find('.compose-save').attributes('disabled')).toBeUndefined();
    await w.setProps({ savedRevision: 1, savedState: saved.state });
    expect(w.find('.compose-save').attributes('disabled')).toBeDefined();
  });

  it('asks before discarding after a save that failed, after a send taken back, and after a reload of changes never saved', async () => {
    const failed = mountWindow({ initialSubject: 'Plans', initialBody: '<p>Hi</p>' });
    await write(failed, { body: '<p>Hi there</p>' });
    await failed.find('.compose-save').trigger('click');
    // The root reported the failure and stored nothing: no saved state comes back.
    expect((failed.vm as unknown as { dirty: boolean }).dirty).toBe(true);
    const kept = failed.emitted('context-update')?.[0][0] as { savedState: string };
    failed.unmount();
    // The page reloads: the record brings the edits back with what was saved before them.
    const restored = mountWindow({ initialSubject: 'Plans', initialBody: '<p>Hi there</p>', savedState: kept.savedState });
    expect((restored.vm as unknown as { dirty: boolean }).dirty).toBe(true);
    expect(restored.find('.compose-save').attributes('disabled')).toBeUndefined();
    expect(restored.emitted('context-update')).toBeUndefined();
    restored.unmount();
    const reopened = mountWindow({ initialSubject: 'Plans', initialBody: '<p>Hi</p>', unsaved: true });
    expect((reopened.vm as unknown as { dirty: boolean }).dirty).toBe(true);
  });

  it('counts a window holding only a file as changed, and keeps the file in its record', async () => {
    vi.useFakeTimers();
    api.uploadAttachment.mockResolvedValue({ blobId: 'b1', type: 'text/plain', size: 1 });
    const w = mountWindow({ initialTo: [], initialSubject: '', initialBody: '' });
    const input = w.find('input.compose-file-input');
    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'notes.txt')], configurable: true });
    await input.trigger('change');
    await flushPromises();
    expect((w.vm as unknown as { dirty: boolean }).dirty).toBe(true);
    vi.advanceTimersByTime(500);
    expect(w.emitted('context-update')?.at(-1)?.[0]).toMatchObject({ attachments: [{ blobId: 'b1', name: 'notes.txt' }] });
  });

  describe('a file still uploading when the page goes away', () => {
    it('is kept with its bytes while it uploads, and by name only once too large', async () => {
      vi.useFakeTimers();
      api.uploadAttachment.mockImplementation(() => new Promise(() => undefined));
      const w = mountWindow();
      const input = w.find('input.compose-file-input');
      const large = new File([new Uint8Array(300 * 1024)], 'scan.pdf', { type: 'application/pdf' });
      Object.defineProperty(input.element, 'files', { value: [new File(['step one'], 'plan.txt', { type: 'text/plain' }), large], configurable: true });
      await input.trigger('change');
      await vi.waitFor(async () => {
        await vi.advanceTimersByTimeAsync(500);
        expect(w.emitted('context-update')?.at(-1)?.[0]).toMatchObject({
          uploads: [
            { name: 'plan.txt', size: 8, type: 'text/plain', data: btoa('step one') },
            { name: 'scan.pdf', size: 300 * 1024, type: 'application/pdf' },
          ],
        });
      });
      expect((w.emitted('context-update')?.at(-1)?.[0] as { uploads: object[] }).uploads[1]).not.toHaveProperty('data');
    });

    it.each([
      ['kept whole: uploads again, and says so', { name: 'plan.txt', size: 8, type: 'text/plain', data: btoa('step one') }, 'ready', 'Files still uploading: plan.txt: still uploading when the app closed. Uploading again.'],
      ['kept by name: a failed chip asks for it again, and Send waits for that', { name: 'scan.pdf', size: 307200, type: 'application/pdf' }, 'error', 'Files still uploading: scan.pdf: still uploading when the app closed, and too large to keep on this device. Attach them again.'],
    ])('coming back %s', async (_name, upload, status, toast) => {
      api.uploadAttachment.mockResolvedValue({ blobId: 'b9', type: 'text/plain', size: 8 });
      const w = mountWindow({ initialTo: ['mira@northwind.example'], initialSubject: 'Plans', pendingUploads: [upload] });
      await flushPromises();
      expect(toastTitles()).toContain(toast);
      expect(w.find('.compose-attachment').attributes('data-status')).toBe(status);
      expect(w.find('.compose-attachment-name').text()).toBe(upload.name);
      if (status === 'ready') {
        const sent = api.uploadAttachment.mock.calls[0][1] as File;
        const text = await new Promise((done) => {
          const reader = new FileReader();
          reader.onload = () => done(reader.result);
          reader.readAsText(sent);
        });
        expect([sent.name, text]).toEqual(['plan.txt', 'step one']);
        return;
      }
      expect(api.uploadAttachment).not.toHaveBeenCalled();
      expect(w.find('.compose-attachment-error').text()).toBe('Attach it again: it was still uploading when the app closed');
      await w.find('.compose-send').trigger('click');
      expect(w.emitted('send')).toBeUndefined();
    });
  });

  it.each([
    ['keeps the typed text when the writer cancels', false, '<p>My own words</p>'],
    ['replaces it when the writer agrees', true, '<p>Steps</p>'],
  ])('asks before a template replaces typed text, and %s', async (_name, agree, result) => {
    api.getTemplates.mockResolvedValue({ templates: [{ id: 't1', name: 'Follow-up', subject: 'Next steps', html: '<p>Steps</p>' }] });
    const w = mountWindow({ mailboxId: 'mb-templates' });
    await write(w, { body: '<p>My own words</p>' });
    await w.find('.template-picker-button').trigger('click');
    await flushPromises();
    await w.find('.template-option').trigger('click');
    await flushPromises();
    const asked = useConfirmation().confirmations.value[0];
    expect(asked.title).toBe('Replace your text?');
    useConfirmation().answer(asked.id, agree);
    await new Promise((resolve) => setTimeout(resolve, 250));
    await flushPromises();
    expect((w.find('textarea.editor-stub').element as HTMLTextAreaElement).value).toBe(result);
  });

  it('puts the automatic signature under a new message only', async () => {
    const fresh = mountWindow({ signatureMode: 'auto', signature: '<p>-- Dana</p>' });
    expect((fresh.find('textarea.editor-stub').element as HTMLTextAreaElement).value).toBe('<p>-- Dana</p>');
    expect(fresh.find('.compose-save').attributes('disabled')).toBeDefined();
    fresh.unmount();
    const reopened = mountWindow({ signatureMode: 'auto', signature: '<p>-- Dana</p>', initialBody: '<p>draft</p>' });
    expect((reopened.find('textarea.editor-stub').element as HTMLTextAreaElement).value).toBe('<p>draft</p>');
  });

  it('refuses to send while an upload runs or after one failed', async () => {
    let finish!: (value: unknown) => void;
    api.uploadAttachment.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    const w = mountWindow();
    await write(w, { to: 'a@x.example', subject: 'S' });
    const input = w.find('input.compose-file-input');
    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'a.txt')], configurable: true });
    await input.trigger('change');
    expect(w.find('.compose-send').attributes('title')).toBe('Waiting for attachment upload');
    finish({ blobId: 'b1' });
    await flushPromises();
    api.uploadAttachment.mockRejectedValueOnce(new Error('Too large'));
    Object.defineProperty(input.element, 'files', { value: [new File(['x'], 'b.txt')], configurable: true });
    await input.trigger('change');
    await flushPromises();
    await w.find('.compose-send').trigger('click');
    expect(toastTitles()).toContain('Attach failed: Remove failed attachments before sending');
    expect(w.emitted('send')).toBeUndefined();
  });

  it('sends from the picked sender, with the picked template and signature in the message', async () => {
    api.getIdentities.mockResolvedValue({ identities: [{ id: 'id1', email: 'dana@velmora.test', isPrimary: true }, { id: 'id2', email: 'support@velmora.test', name: 'Support', isPrimary: false }] });
    api.getUserSettings.mockResolvedValue({ settings: { signatures: [{ id: 's1', name: 'Work', html: '<p>Regards</p>' }] } });
    api.getTemplates.mockResolvedValue({ templates: [{ id: 't1', name: 'Follow-up', subject: 'Next steps', html: '<p>Steps</p>' }] });
    // Identities and settings are kept per mailbox for the page: a mailbox no other case loaded.
    const w = mountWindow({ mailboxId: 'mb-pickers' });
    await flushPromises();
    await write(w, { to: 'mira@northwind.example' });
    await w.find('.send-as-button').trigger('click');
    await w.find('.send-as-entry[data-identity-id="id2"]').trigger('click');
    expect(w.find('.send-as-button').text()).toBe('Support <support@velmora.test>');
    // Opening a picker is a click outside the More menu, and the More button one outside the picker.
    await w.find('.compose-more').trigger('click');
    await w.find('.template-picker-button').trigger('click');
    await flushPromises();
    expect(w.find('.compose-more-menu').exists()).toBe(false);
    await w.find('.compose-more').trigger('click');
    expect(w.find('.template-picker-list').exists()).toBe(false);
    await w.find('.template-picker-button').trigger('click');
    await flushPromises();
    await w.find('.template-option').trigger('click');
    await w.find('.signature-selector-button').trigger('click');
    await w.find('.signature-option[data-signature-id="s1"]').trigger('click');
    await w.find('.compose-send').trigger('click');
    expect(w.emitted('send')?.[0][0]).toMatchObject({
      from: 'dana@velmora.test',
      identityId: 'id2',
      to: [{ email: 'mira@northwind.example' }],
      subject: 'Next steps',
      body: '<p>Steps</p><p><br></p><div class="velmora-sig-on"><p>Regards</p></div>',
    });
  });

  it('takes over later changes of its opening values', async () => {
    const w = mountWindow({ initialCc: [] });
    expect(w.find('.compose-cc').exists()).toBe(false);
    await w.setProps({ initialCc: ['c@x.example'], initialSubject: 'From outside', initialDraftId: 'd9' });
    expect(w.findAll('.compose-cc .recipient-chip').map((chip) => chip.attributes('data-email'))).toEqual(['c@x.example']);
    expect((w.find('input.compose-subject').element as HTMLInputElement).value).toBe('From outside');
    expect(w.attributes('data-draft-id')).toBe('d9');
  });

  it('keeps a Cc row that holds recipients in sight: what is sent is what is shown', async () => {
    const w = mountWindow({ initialCc: ['c@x.example'] });
    await w.find('.compose-toggle-cc').trigger('click');
    expect(w.findAll('.compose-cc .recipient-chip').map((chip) => chip.attributes('data-email'))).toEqual(['c@x.example']);
    w.unmount();
    const empty = mountWindow();
    await empty.find('.compose-toggle-bcc').trigger('click');
    expect(empty.find('.compose-bcc').exists()).toBe(true);
    await empty.find('.compose-toggle-bcc').trigger('click');
    expect(empty.find('.compose-bcc').exists()).toBe(false);
  });
});
