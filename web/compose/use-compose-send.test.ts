// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { flushPromises } from '@vue/test-utils';
import { useConfirmation } from '@/ui/confirmation';
import { useToast } from '@/ui/toast';
import { useComposeAttachments } from './compose-attachments';
import type { ComposeWindowProps } from './compose-window-props';
import { defaultConfidentialOptions } from './confidential';
import { closeWindows, runInWindow, windowValues } from './test-fixture';
import { useComposeMessage } from './use-compose-message';
import { useComposeSend } from './use-compose-send';
import { ApiError } from '@/api/errors';

const api = vi.hoisted(() => ({ getQuota: vi.fn(), sendConfidential: vi.fn(), sendScheduled: vi.fn(), findSubmissions: vi.fn(), getIdentities: vi.fn() }));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));

interface Setup {
  props?: Partial<ComposeWindowProps>;
  /** What the recipient fields still hold that is no address. */
  leftover?: string;
  upload?: () => Promise<{ blobId: string }>;
}

/** The send side of a window with a message already written. */
function setup({ props = {}, leftover = '', upload = async () => ({ blobId: 'b1' }) }: Setup = {}) {
  const values = windowValues(props);
  const run = runInWindow((emit) => {
    const message = useComposeMessage(values);
    const attachments = useComposeAttachments({ mailboxId: () => values.mailboxId, uploadAttachment: upload, toastError: () => undefined, toastWarning: () => undefined });
    const send = useComposeSend({ props: values, emit, message, attachments, recipientFields: () => [{ commitPending: () => leftover }, null] });
    return { send, attachments };
  });
  return { ...run.result, values, events: run.events };
}

const toastTexts = () => useToast().toasts.value.map((toast) => `${toast.title}: ${toast.message ?? ''}`);

beforeEach(() => {
  api.getQuota.mockResolvedValue({});
  api.getIdentities.mockResolvedValue({ identities: [] });
  api.sendScheduled.mockResolvedValue({});
  api.sendConfidential.mockResolvedValue({});
  useToast().toasts.value.splice(0);
});
afterEach(() => {
  closeWindows();
  useConfirmation().clear();
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe('compose send', () => {
  const never = () => new Promise<{ blobId: string }>(() => undefined);
  const refused = () => Promise.reject(new Error('Too large'));
  it.each([
    ['send', 'typed text that is no address', { leftover: 'mira@' }, '“mira@” is not a valid address'],
    ['schedule', 'typed text that is no address', { leftover: 'mira@' }, '“mira@” is not a valid address'],
    ['send', 'a file still uploading', { upload: never }, 'Attachments are still uploading'],
    ['schedule', 'a file still uploading', { upload: never }, 'Attachments are still uploading'],
    ['schedule', 'a failed file', { upload: refused }, 'Remove failed attachments before sending'],
  ] as const)('holds a %s back while there is %s, saying why', async (action, _obstacle, options, reason) => {
    const { send, attachments, events } = setup(options);
    void attachments.attach([new File(['x'], 'notes.txt')]);
    await flushPromises();
    await (action === 'send' ? send.send() : send.schedule('2026-01-02T08:00:00.000Z'));
    await flushPromises();
    expect(events('send')).toEqual([]);
    expect(events('sent-externally')).toEqual([]);
    expect(api.sendScheduled).not.toHaveBeenCalled();
    expect(send.sending.value).toBe(false);
    expect(toastTexts().join('\n')).toContain(reason);
  });

  it.each([
    { chosen: '', goes: false },
    { chosen: 'id2', goes: false },
    // The account address, picked in the list that said the senders did not load.
    { chosen: 'fallback', goes: true },
  ])('with the senders refused, sends from "$chosen" only when the user saw it chosen', async ({ chosen, goes }) => {
    api.getIdentities.mockRejectedValue(new ApiError('Identity store offline', 503));
    const { send, events } = setup({ props: { mailboxId: `mbx-senders-${chosen || 'none'}`, identityId: chosen } });
    await send.send();
    await flushPromises();
    expect(events('send')).toHaveLength(goes ? 1 : 0);
    if (goes) expect(events('send')[0][0]).not.toHaveProperty('identityId');
    else expect(toastTexts()).toEqual(["Sender not confirmed: The senders didn't load (Identity store offline). Open From and choose the sender before you send."]);
  });

  it('holds Send for as long as the root has not answered, and gives it back only when the root says so', async () => {
    vi.useFakeTimers();
    const { send, values, events } = setup({ props: { initialDraftId: 'd1' } });
    await send.send();
    expect(events('send')[0][0]).toMatchObject({ from: 'dana@velmora.test', subject: 'Plans', draftId: 'd1' });
    await send.send();
    expect(events('send')).toHaveLength(1);
    // A late answer is no failure: the window never offers the same message again on its own.
    vi.advanceTimersByTime(10 * 60_000);
    expect(send.sendDisabled.value).toBe(true);
    expect(events('send')).toHaveLength(1);

    // While the root looks the message up, Send stays held even after the nonce.
    values.sendCheck = { state: 'checking' };
    values.sendResetNonce += 1;
    await nextTick();
    expect(send.sendDisabled.value).toBe(true);
    values.sendCheck = { state: 'not-sent', reason: 'Request timed out' };
    await nextTick();
    expect(send.sendDisabled.value).toBe(false);
    await send.send();
    expect(events('send')).toHaveLength(2);
  });

  it.each(['send', 'schedule'] as const)('holds a %s back while an earlier send of the message is looked up: it could go out twice', async (action) => {
    const { send, values, events } = setup({ props: { sendCheck: { state: 'checking' } } });
    expect(send.scheduleDisabled.value).toBe(true);
    await (action === 'send' ? send.send() : send.schedule('2026-01-02T08:00:00.000Z'));
    await flushPromises();
    expect(events('send')).toEqual([]);
    expect(api.sendScheduled).not.toHaveBeenCalled();
    // Found not sent: the user's to send again.
    values.sendCheck = { state: 'not-sent', reason: 'It had not gone out' };
    await nextTick();
    expect(send.scheduleDisabled.value).toBe(false);
    await (action === 'send' ? send.send() : send.schedule('2026-01-02T08:00:00.000Z'));
    await flushPromises();
    expect(events('send').length + api.sendScheduled.mock.calls.length).toBe(1);
  });

  it('lets a failed schedule be tried again, and stays sending after one that went through', async () => {
    api.sendScheduled.mockRejectedValueOnce(new ApiError('Service unavailable', 503));
    const { send, events } = setup();
    await send.schedule('2026-01-02T08:00:00.000Z');
    expect(send.sending.value).toBe(false);
    expect(events('sent-externally')).toEqual([]);
    expect(toastTexts().join('\n')).toContain('Service unavailable');

    await send.schedule('2026-01-02T08:00:00.000Z');
    expect(api.sendScheduled).toHaveBeenLastCalledWith('mb1', expect.objectContaining({ to: 'mira@northwind.example', sendAt: '2026-01-02T08:00:00.000Z' }));
    expect(events('sent-externally')).toHaveLength(1);
    // The root closes the window; until then nothing goes out twice.
    expect(send.sending.value).toBe(true);
  });

  // The window's X while its own send runs: the window cannot go (the send's outcome is the
  // window's to show), so it folds away and opens again when the send did not go through.
  it.each([
    ['schedule', 'refused', false],
    ['confidential send', 'refused', false],
    ['schedule', 'taken', true],
    ['confidential send', 'taken', true],
  ] as const)('folds the window on X during its own %s, and opens it again only when the service %s nothing', async (kind, _outcome, taken) => {
    let answer!: (value: unknown) => void;
    let refuse!: (failure: unknown) => void;
    const pending = new Promise((resolve, reject) => ((answer = resolve), (refuse = reject)));
    const request = kind === 'schedule' ? api.sendScheduled : api.sendConfidential;
    request.mockReturnValueOnce(pending);
    api.findSubmissions.mockResolvedValue([]);
    const { send, events } = setup();
    expect(send.foldUntilSent()).toBe(false);
    if (kind === 'schedule') void send.schedule('2026-01-02T08:00:00.000Z');
    else {
      send.makeConfidential(defaultConfidentialOptions());
      void send.send();
    }
    await flushPromises();
    expect(send.foldUntilSent()).toBe(true);
    expect(events('minimize')).toHaveLength(1);
    expect(events('close')).toEqual([]);
    if (taken) answer({});
    else refuse(new ApiError('Mailbox is locked', 500));
    await flushPromises();
    expect(events('sent-externally')).toHaveLength(taken ? 1 : 0);
    expect(events('restore')).toHaveLength(taken ? 0 : 1);
    expect(send.sending.value).toBe(taken);
  });

  it('names what a confidential send leaves out before sending, and sends nothing when declined', async () => {
    const { send, events } = setup({ props: { identityId: 'id2', requestReadReceipt: true, plainText: true } });
    send.makeConfidential(defaultConfidentialOptions());
    const confirmations = useConfirmation().confirmations;

    void send.send();
    await flushPromises();
    expect(confirmations.value).toHaveLength(1);
    expect(confirmations.value[0].message).toContain(
      'Not sent: the chosen sender (it goes out from dana@velmora.test); the read receipt request; plain-text mode (the message keeps its formatting).',
    );
    useConfirmation().clear();
    await flushPromises();
    expect(api.sendConfidential).not.toHaveBeenCalled();
    expect(send.sending.value).toBe(false);

    void send.send();
    await flushPromises();
    confirmations.value[0].resolve(true);
    await flushPromises();
    expect(api.sendConfidential).toHaveBeenCalledWith('mb1', expect.objectContaining({ subject: 'Plans', expiresInDays: 7 }));
    expect(events('sent-externally')).toHaveLength(1);
    expect(events('send')).toEqual([]);
  });
});
