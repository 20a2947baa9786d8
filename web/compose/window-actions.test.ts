import { describe, expect, it, vi } from 'vitest';
import { useComposeAttachments } from './compose-attachments';
import { useComposeOpening } from './compose-opening';
import { sendConfidentialMessage, sendScheduledMessage, type WindowSendServices } from './window-sends';
import { ApiError } from '@/api/errors';
import type { SendCheck } from './send-outcome';
// Loaded once up front; the cases below load the store afresh from local storage.
import './compose-windows';

const file = (name: string, size = 10, type = 'text/plain') => new File(['x'.repeat(size)], name, { type });

describe('attachment chips', () => {
  function setup(upload: (file: File) => Promise<{ blobId: string; type?: string; size?: number }>, mailboxId = 'mb1') {
    const services = { mailboxId: () => mailboxId, uploadAttachment: vi.fn((_m: string, f: File) => upload(f)), toastError: vi.fn(), toastWarning: vi.fn() };
    return { services, attachments: useComposeAttachments(services) };
  }

  it('uploads one file after the other and blocks files that run when opened', async () => {
    const { services, attachments } = setup(async (f) => ({ blobId: `blob-${f.name}`, size: 99 }));
    await attachments.attach([file('report.pdf', 5, 'application/pdf'), file('SETUP.EXE'), file('notes', 3, '')]);
    expect(services.uploadAttachment.mock.calls.map((call) => call[1].name)).toEqual(['report.pdf', 'notes']);
    expect(attachments.chips.value.map((chip) => [chip.name, chip.status, chip.type, chip.size])).toEqual([
      ['report.pdf', 'ready', 'application/pdf', 99],
      ['SETUP.EXE', 'blocked', 'text/plain', 10],
      ['notes', 'ready', 'application/octet-stream', 99],
    ]);
    expect(attachments.ready.value.map((ref) => ref.blobId)).toEqual(['blob-report.pdf', 'blob-notes']);
    expect(attachments.failed.value).toBe(false);
  });

  it('marks a failed upload and says which file failed', async () => {
    const { services, attachments } = setup(async () => Promise.reject(new Error('Too large')));
    await attachments.attach([file('big.zip')]);
    expect(attachments.chips.value[0]).toMatchObject({ status: 'error', error: 'Too large' });
    expect(attachments.failed.value).toBe(true);
    expect(services.toastError).toHaveBeenCalledWith('Attach failed', 'big.zip: Too large');
  });

  it('says no answer came for an upload whose answer was lost, never that it failed, and offers nothing as attached', async () => {
    const { services, attachments } = setup(async () => Promise.reject(Object.assign(new ApiError('Network error: could not reach the mail service'), { outcome: 'unknown' as const })));
    await attachments.attach([file('big.zip')]);
    expect(attachments.chips.value[0]).toMatchObject({ status: 'error', error: 'No answer from the mail service' });
    expect(attachments.ready.value).toEqual([]);
    expect(services.toastError).not.toHaveBeenCalled();
    expect(services.toastWarning).toHaveBeenCalledWith('No answer from the mail service', 'big.zip: Remove it and attach it again: the mail service never confirmed the upload');
  });

  it('drops the answer for a chip removed during its upload and goes on with the next file', async () => {
    let finish!: (value: { blobId: string }) => void;
    const { attachments } = setup((f) => (f.name === 'a.txt' ? new Promise((resolve) => (finish = resolve)) : Promise.resolve({ blobId: 'b2' })));
    const running = attachments.attach([file('a.txt'), file('b.txt')]);
    expect(attachments.uploading.value).toBe(true);
    attachments.remove(attachments.chips.value[0].localId);
    finish({ blobId: 'b1' });
    await running;
    expect(attachments.chips.value.map((chip) => [chip.name, chip.status])).toEqual([['b.txt', 'ready']]);
  });

  it('shows every picked file at once; removing the uploading one goes on with those queued behind it without waiting for its answer', async () => {
    const answers: { resolve: (value: { blobId: string }) => void; reject: (error: Error) => void }[] = [];
    const { services, attachments } = setup(() => new Promise((resolve, reject) => answers.push({ resolve, reject })));
    const running = attachments.attach([file('a.txt'), file('b.txt'), file('c.txt')]);
    expect(attachments.chips.value.map((chip) => chip.status)).toEqual(['uploading', 'queued', 'queued']);
    attachments.remove(attachments.chips.value[0].localId);
    // Send still waits: two files are not up yet.
    expect(attachments.sendHold()).toEqual(['Please wait', 'Attachments are still uploading']);
    // The removed file's answer has not come, and the next one goes up all the same.
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1].resolve({ blobId: 'b-b' });
    await vi.waitFor(() => expect(answers).toHaveLength(3));
    answers[2].resolve({ blobId: 'b-c' });
    await running;
    // Its failure, when it comes at last, is nobody's news.
    answers[0].reject(new Error('Too large'));
    await new Promise((done) => setTimeout(done, 0));
    expect(services.uploadAttachment.mock.calls.map((call) => call[1].name)).toEqual(['a.txt', 'b.txt', 'c.txt']);
    expect(attachments.ready.value.map((ref) => ref.blobId)).toEqual(['b-b', 'b-c']);
    expect(attachments.sendHold()).toBeNull();
    expect(services.toastError).not.toHaveBeenCalled();
  });

  it('holds a send back while a file uploads, then while a failed chip stays', async () => {
    let fail!: (error: Error) => void;
    const { attachments } = setup(() => new Promise((_resolve, reject) => (fail = reject)));
    expect(attachments.sendHold()).toBeNull();
    const running = attachments.attach([file('a.txt')]);
    expect(attachments.sendHold()).toEqual(['Please wait', 'Attachments are still uploading']);
    fail(new Error('Too large'));
    await running;
    expect(attachments.sendHold()).toEqual(['Attach failed', 'Remove failed attachments before sending']);
    attachments.remove(attachments.chips.value[0].localId);
    expect(attachments.sendHold()).toBeNull();
  });

  it('refuses files without a mailbox', async () => {
    const { services, attachments } = setup(async () => ({ blobId: 'b' }), '');
    await attachments.attach([file('a.txt')]);
    expect(services.toastError).toHaveBeenCalledWith('Attach failed', 'Missing mailbox context');
    expect(attachments.chips.value).toEqual([]);
  });
});

describe('sends a window makes itself', () => {
  const message = {
    to: [{ email: 'mira@northwind.example', name: 'Mira' }],
    cc: [],
    bcc: [{ email: 'b@x.example' }],
    subject: 'Secret',
    body: '<p>code <b>42</b></p>',
  };

  function services(overrides: Partial<WindowSendServices> = {}) {
    const shown: (SendCheck | null)[] = [];
    return {
      shown,
      mailboxId: () => 'mb1',
      messageId: () => '<w1@velmora.test>',
      sendConfidential: vi.fn(async () => ({})),
      sendScheduled: vi.fn(async () => ({})),
      findSubmissions: vi.fn(async () => []),
      showCheck: vi.fn((check: SendCheck | null) => void shown.push(check)),
      sentAfterCheck: vi.fn(),
      toastSuccess: vi.fn(),
      toastError: vi.fn(),
      sendRunning: vi.fn(),
      ...overrides,
    };
  }

  it('sends confidentially with expiry and passcode, and nothing the link cannot carry', async () => {
    const api = services();
    const sent = await sendConfidentialMessage(message, { expiryDays: 30, passcodeEnabled: true, passcode: 'open' }, api);
    expect(sent).toBe(true);
    // The kept record knows a send ran, until its answer came.
    expect(vi.mocked(api.sendRunning).mock.calls).toEqual([[true], [false]]);
    expect(api.sendConfidential).toHaveBeenCalledWith('mb1', {
      to: '"Mira" <mira@northwind.example>',
      bcc: 'b@x.example',
      subject: 'Secret',
      html: '<p>code <b>42</b></p>',
      text: 'code 42\n',
      messageId: '<w1@velmora.test>',
      expiresInDays: 30,
      passcode: 'open',
    });
    expect(api.toastSuccess).toHaveBeenCalledWith('Confidential message sent', 'Recipients will see a link to view the message');
  });

  it.each([
    ['no recipient', { ...message, to: [] }, () => 'mb1', 'Add at least one recipient'],
    ['no mailbox', message, () => '', 'Missing mailbox context'],
  ])('refuses a confidential send with %s', async (_name, msg, mailboxId, text) => {
    const api = services({ mailboxId });
    expect(await sendConfidentialMessage(msg, { expiryDays: 7, passcodeEnabled: false, passcode: '' }, api)).toBe(false);
    expect(api.toastError).toHaveBeenCalledWith('Confidential mode', text);
    expect(api.sendConfidential).not.toHaveBeenCalled();
  });

  it('schedules with the sender identity and ready attachments, but never the fallback identity', async () => {
    const api = services();
    const attachments = [{ blobId: 'b1', name: 'a', type: 't', size: 1 }];
    await sendScheduledMessage(message, '2026-03-03T07:00:00.000Z', { identityId: 'id-2', attachments }, api);
    await sendScheduledMessage(message, '2026-03-03T07:00:00.000Z', { identityId: 'fallback', attachments: [] }, api);
    expect(vi.mocked(api.sendScheduled).mock.calls[0][1]).toMatchObject({ sendAt: '2026-03-03T07:00:00.000Z', identityId: 'id-2', attachments, text: 'code 42\n' });
    expect(vi.mocked(api.sendScheduled).mock.calls[1][1]).not.toHaveProperty('identityId');
    expect(vi.mocked(api.sendScheduled).mock.calls[1][1]).not.toHaveProperty('attachments');
    expect(api.toastSuccess).toHaveBeenCalledWith('Scheduled', 'Your message will be sent at the scheduled time');
  });

  it.each([
    ['a refusal from the service', 'Scheduled send', 'Time is in the past', new ApiError('Time is in the past', 400)],
    ['a refusal without words', 'Scheduled send', 'Failed to schedule', new ApiError('', 400)],
  ])('reports %s without looking anything up', async (_name, title, text, failure) => {
    const api = services({ sendScheduled: vi.fn(async () => Promise.reject(failure)) });
    expect(await sendScheduledMessage(message, 'x', { attachments: [] }, api)).toBe(false);
    expect(api.toastError).toHaveBeenCalledWith(title, text);
    expect(api.findSubmissions).not.toHaveBeenCalled();
  });

  describe('a send whose answer never came', () => {
    const timedOut = () => Object.assign(new ApiError('Request timed out'), { outcome: 'unknown' as const });
    const cases: [string, () => Promise<unknown>, boolean, string | null][] = [
      // label, the look-up, counted as sent, what the window shows at the end
      ['the service has it', async () => [{ id: 'sub9', kind: 'scheduled', status: 'pending' }], true, null],
      ['the service has only a cancelled one', async () => [{ id: 'sub9', status: 'cancelled' }], false, 'not-sent'],
      ['the service does not have it', async () => [], false, 'not-sent'],
      ['the look-up fails too', async () => Promise.reject(timedOut()), false, 'unsettled'],
    ];

    it.each(cases)('%s: looked up once by its Message-ID, never sent twice', async (_label, find, wentOut, shownAtEnd) => {
      const api = services({ sendScheduled: vi.fn(async () => Promise.reject(timedOut())), findSubmissions: vi.fn(find as () => Promise<never[]>) });
      expect(await sendScheduledMessage(message, 'x', { attachments: [] }, api)).toBe(wentOut);
      expect(api.sendScheduled).toHaveBeenCalledOnce();
      expect(api.findSubmissions).toHaveBeenCalledWith('mb1', '<w1@velmora.test>');
      expect(api.shown.map((check) => check?.state ?? null)).toEqual([null, 'checking', shownAtEnd]);
      if (wentOut) expect(api.toastSuccess).toHaveBeenCalledWith('Scheduled', 'Your message will be sent at the scheduled time');
      else expect(api.toastSuccess).not.toHaveBeenCalled();
    });

    it('checks again on request and closes the window once the message turns up', async () => {
      const find = vi.fn().mockRejectedValueOnce(timedOut()).mockResolvedValueOnce([{ id: 'sub9', status: 'sent' }]);
      const api = services({ sendConfidential: vi.fn(async () => Promise.reject(timedOut())), findSubmissions: find });
      expect(await sendConfidentialMessage(message, { expiryDays: 7, passcodeEnabled: false, passcode: '' }, api)).toBe(false);
      expect(api.toastError).toHaveBeenCalledWith('Not known whether it was sent', expect.stringContaining('Look in Sent'));
      api.shown.at(-1)!.recheck!();
      await vi.waitFor(() => expect(api.sentAfterCheck).toHaveBeenCalledOnce());
      expect(api.sendConfidential).toHaveBeenCalledOnce();
      expect(api.shown.at(-1)).toBeNull();
    });
  });
});

describe('opening compose windows from the mail screens', () => {
  async function setup(getMessage = vi.fn(async () => ({ message: { subject: '(Draft)', to: 'a@x.example', html: '<p>d</p>' } as Record<string, unknown> }))) {
    localStorage.clear();
    vi.resetModules();
    const { useComposeWindows } = await import('./compose-windows');
    const windows = useComposeWindows();
    const services = {
      account: () => ({ email: 'dana@velmora.test', name: 'Dana', domain: 'velmora.test', mailboxId: 'mb1' }),
      profile: () => ({ signature: '<p>-- Dana</p>', signatureMode: 'auto' }),
      getMessage,
      toastError: vi.fn(),
    };
    return { windows, services, opening: useComposeOpening(services, windows), getMessage };
  }

  it('opens a new message with the mailbox signature for automatic insertion', async () => {
    const { windows, opening } = await setup();
    opening.openNew();
    expect(windows.windows[0].context).toEqual({
      mailboxId: 'mb1',
      from: 'dana@velmora.test',
      signatureName: 'Dana',
      signatureDomain: 'velmora.test',
      signatureMode: 'auto',
      signature: '<p>-- Dana</p>',
    });
  });

  it('opens a draft once; opening it again restores its minimized window', async () => {
    const { windows, opening, getMessage } = await setup();
    await opening.openDraft('d1');
    expect(getMessage).toHaveBeenCalledWith('mb1', 'd1', 'Drafts');
    expect(windows.windows[0].context).toMatchObject({ initialDraftId: 'd1', initialSubject: '', initialTo: ['a@x.example'], signatureMode: 'manual' });
    windows.minimize(windows.windows[0].id);
    await opening.openDraft('d1');
    expect(windows.windows).toHaveLength(1);
    expect(windows.windows[0].minimized).toBe(false);
    expect(getMessage).toHaveBeenCalledOnce();
  });

  it('reports a draft that cannot be fetched', async () => {
    const { windows, opening, services } = await setup(vi.fn(async () => Promise.reject(new Error('Message not found'))));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await opening.openDraft('d1');
    expect(windows.windows).toEqual([]);
    expect(services.toastError).toHaveBeenCalledWith("Couldn't open draft", 'Message not found');
  });
});
