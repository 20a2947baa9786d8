import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createComposeSeam, windowCheckKey, type ComposeSendEvent, type SeamServices } from './send-seam';
import { ApiError } from '@/api/errors';
import type { SendResult } from '@/api/mail-types';
import { useSendChecks, type FoundSubmission } from './send-outcome';
// Loaded once up front; the cases below load the store afresh from local storage.
import './compose-windows';

async function setup(overrides: Partial<SeamServices> = {}) {
  localStorage.clear();
  vi.resetModules();
  const { useComposeWindows } = await import('./compose-windows');
  const windows = useComposeWindows();
  const services = {
    sendEmail: vi.fn(async () => ({ message: 'Email sent', submissionId: 'sub1', undoSeconds: 10 })),
    findSubmissions: vi.fn(async (): Promise<FoundSubmission[]> => []),
    checks: useSendChecks(),
    saveDraft: vi.fn(async () => ({ message: 'Draft saved', draftId: 'draft-new' })),
    deleteMessage: vi.fn(async () => ({})),
    pushUndo: vi.fn(),
    refresh: vi.fn(),
    toastSuccess: vi.fn(),
    toastError: vi.fn(),
    toastWarning: vi.fn(),
    ...overrides,
  };
  const seam = createComposeSeam(windows, services);
  const id = windows.open({ mailboxId: 'mb1', from: 'dana@velmora.test' });
  return { windows, services, seam, id };
}

const message = (extra: Partial<ComposeSendEvent> = {}): ComposeSendEvent => ({
  from: 'dana@velmora.test',
  to: [{ email: 'mira@northwind.example', name: 'Mira "M" Cole' }, { email: 'jo@x.example' }],
  cc: [],
  bcc: [{ email: 'boss@x.example' }],
  subject: 'Plans',
  body: '<p>One</p><p>Two</p>',
  ...extra,
});

describe('the root sends a window', () => {
  beforeEach(() => localStorage.clear());

  it('sends the message, holds it for undo, closes the window, deletes the draft and reloads', async () => {
    const { windows, services, seam, id } = await setup();
    await seam.send(id, message({ draftId: 'd7', attachments: [{ blobId: 'b1', name: 'a.txt', type: 'text/plain', size: 3 }], requestReadReceipt: true }));
    expect(services.sendEmail).toHaveBeenCalledWith('mb1', {
      to: `"Mira 'M' Cole" <mira@northwind.example>, jo@x.example`,
      bcc: 'boss@x.example',
      subject: 'Plans',
      html: '<p>One</p><p>Two</p>',
      text: 'One\nTwo\n',
      requestReadReceipt: true,
      attachments: [{ blobId: 'b1', name: 'a.txt', type: 'text/plain', size: 3 }],
      messageId: expect.stringMatching(/^<[^@<>]+@velmora\.test>$/),
    });
    expect(services.pushUndo).toHaveBeenCalledWith({
      mailboxId: 'mb1',
      submissionId: 'sub1',
      // The hold less the moments the answer took.
      undoSeconds: expect.closeTo(10, 0),
      label: 'mira@northwind.example, jo@x.example',
      // A cancel without an answer is looked up by it.
      messageId: vi.mocked(services.sendEmail).mock.calls[0][1].messageId,
      // Undo opens the window again with everything it held.
      reopen: expect.objectContaining({
        mailboxId: 'mb1',
        initialTo: message().to,
        initialBcc: message().bcc,
        initialSubject: 'Plans',
        initialBody: '<p>One</p><p>Two</p>',
        initialAttachments: [{ blobId: 'b1', name: 'a.txt', type: 'text/plain', size: 3 }],
        requestReadReceipt: true,
        unsaved: true,
      }),
    });
    expect(services.toastSuccess).toHaveBeenCalledWith('Email sent', 'mira@northwind.example, jo@x.example');
    expect(windows.windows).toEqual([]);
    expect(services.deleteMessage).toHaveBeenCalledWith('mb1', 'd7', 'Drafts');
    expect(services.refresh).toHaveBeenCalledOnce();
  });

  it.each([
    ['at once: the whole hold', 0, 10, undefined],
    ['after 4.5 s: what is left of it', 4_500, 5.5, undefined],
    ['after the hold: no Undo, and the toast says so', 12_000, 0, 'too late to undo'],
  ])('offers Undo for an answer that came %s', async (_label, waitMs, undoSeconds, note) => {
    vi.useFakeTimers();
    const { services, seam, id } = await setup({
      sendEmail: vi.fn(() => new Promise<SendResult>((resolve) => setTimeout(() => resolve({ message: 'ok', submissionId: 'sub1', undoSeconds: 10 }), waitMs))),
    });
    const sending = seam.send(id, message());
    await vi.advanceTimersByTimeAsync(waitMs);
    await sending;
    vi.useRealTimers();
    if (undoSeconds) expect(services.pushUndo).toHaveBeenCalledWith(expect.objectContaining({ submissionId: 'sub1', undoSeconds }));
    else expect(services.pushUndo).not.toHaveBeenCalled();
    expect(vi.mocked(services.toastSuccess).mock.calls[0][1]).toEqual(note ? expect.stringContaining(note) : 'mira@northwind.example, jo@x.example');
  });

  it('sends plain text without an HTML part', async () => {
    const { services, seam, id } = await setup();
    await seam.send(id, message({ plainText: true }));
    const sent = vi.mocked(services.sendEmail).mock.calls[0][1] as unknown as Record<string, unknown>;
    expect(sent).not.toHaveProperty('html');
    expect(sent.text).toBe('One\nTwo\n');
  });

  it.each([
    ['undoSeconds 0', { message: 'Email sent', submissionId: 'sub1', undoSeconds: 0 }],
    ['no submission id', { message: 'Email sent', undoSeconds: 10 }],
  ])('pushes no undo entry with %s', async (_name, reply) => {
    const { services, seam, id } = await setup({ sendEmail: vi.fn(async () => reply) });
    await seam.send(id, message());
    expect(services.pushUndo).not.toHaveBeenCalled();
    expect(services.toastSuccess).toHaveBeenCalledWith('Email sent', expect.any(String));
  });

  it('keeps the window open after a failed send and lets Send work again', async () => {
    const { windows, services, seam, id } = await setup({ sendEmail: vi.fn(async () => Promise.reject(new ApiError('Daily limit reached', 403))) });
    await seam.send(id, message());
    await seam.send(id, message());
    expect(windows.find(id)?.context.sendResetNonce).toBe(2);
    expect(services.toastError).toHaveBeenCalledWith('Send failed', 'Daily limit reached');
    expect(services.refresh).not.toHaveBeenCalled();
  });

  it.each([
    ['goes out: the kept window goes with it', 'sent', null, 'gone'],
    ['fails: the message is filed in Drafts with its files and sender, and the toast says so', 'refused', '"Plans" was not sent (Network down). It is in Drafts.', 'gone'],
    ['fails and Drafts refuses too: the window shows again', 'refused both', '"Plans" was not sent (Network down) and Drafts could not take it either. Its window is open again.', 'shown'],
  ])('a window closed while its send runs stays kept until the send %s', async (_name, outcome, toast, end) => {
    let answer!: (ok: boolean) => void;
    const sendEmail = vi.fn(() => new Promise<{ message: string }>((resolve, reject) => (answer = (ok) => (ok ? resolve({ message: 'Email sent' }) : reject(new Error('Network down'))))));
    const saveDraft = vi.fn(async () => (outcome === 'refused both' ? Promise.reject(new Error('down')) : { message: 'Draft saved', draftId: 'd9' }));
    const { windows, services, seam, id } = await setup({ sendEmail, saveDraft });
    const files = [{ blobId: 'b1', name: 'plan.pdf', type: 'application/pdf', size: 9 }];
    const sent = seam.send(id, message({ identityId: 'id-2', attachments: files, draftId: 'd1' }));
    seam.close(id);
    // Hidden, not gone: a reload now would bring it back.
    expect(windows.find(id)?.context).toMatchObject({ closedWhileSending: true, sendStarted: expect.any(Number) });
    answer(outcome === 'sent');
    await sent;
    if (outcome === 'refused') {
      expect(saveDraft).toHaveBeenCalledWith('mb1', expect.objectContaining({ subject: 'Plans', identityId: 'id-2', attachments: files, oldDraftId: 'd1' }));
    }
    if (toast) expect(services.toastError).toHaveBeenCalledWith('Send failed', toast);
    if (end === 'gone') expect(windows.find(id)).toBeUndefined();
    else expect(windows.find(id)?.context).not.toHaveProperty('closedWhileSending');
  });

  it('settles nothing when the send is cut off because the page goes away: the next page looks it up', async () => {
    let cut: (failure: unknown) => void = () => undefined;
    const { windows, services, seam, id } = await setup({ sendEmail: vi.fn(() => new Promise<SendResult>((_done, fail) => (cut = fail))) });
    const sending = seam.send(id, message());
    window.dispatchEvent(new Event('beforeunload'));
    cut(new TypeError('Failed to fetch'));
    await new Promise((done) => setTimeout(done, 20));
    expect(services.findSubmissions).not.toHaveBeenCalled();
    expect(windows.find(id)?.context).toMatchObject({ sendStarted: expect.any(Number), sendPending: true });
    expect(JSON.parse(localStorage.getItem('compose_windows_v1') ?? '[]')[0].context.sendStarted).toEqual(expect.any(Number));
    // A page that stayed after all settles it a moment later.
    await sending;
    expect(services.findSubmissions).toHaveBeenCalledOnce();
  });

  describe('a window whose send was running when the page went away', () => {
    const inSeconds = (s: number) => new Date(Date.now() + s * 1000).toISOString();
    const kept = {
      id: 4,
      minimized: false,
      maximized: false,
      context: {
        mailboxId: 'mb1',
        from: 'd@x.example',
        initialTo: ['Mira <mira@northwind.example>'],
        initialSubject: 'Plans',
        initialBody: '<p>One</p>',
        identityId: 'id-2',
        initialAttachments: [{ blobId: 'b1', name: 'a.txt', type: 'text/plain', size: 3 }],
        initialDraftId: 'd9',
        messageId: '<m4@x.example>',
        sendPending: true,
        sendStarted: 1,
        closedWhileSending: true,
      },
    };
    const cases: [string, () => Promise<FoundSubmission[]>, { open: boolean; check?: string; toast: [string, string, string] }][] = [
      ['the service has it, held: closes as sent, with its undo', async () => [{ id: 'sub4', kind: 'hold', status: 'pending', sendAt: inSeconds(20) }], { open: false, toast: ['success', 'Email sent', 'mira@northwind.example'] }],
      ['the service sent it: closes as sent', async () => [{ id: 'sub4', kind: 'hold', status: 'sent' }], { open: false, toast: ['success', 'Email sent', 'mira@northwind.example. It went out before the answer came: too late to undo.'] }],
      ['the service does not have it: stays open and says nothing went out', async () => [], { open: true, check: 'not-sent', toast: ['error', 'Not sent', '"Plans" had not gone out when the app closed. Nothing was sent; its window is open again.'] }],
      ['the look-up fails: stays open with the warning to look in Sent', async () => Promise.reject(new Error('offline')), { open: true, check: 'unsettled', toast: ['warning', 'Was this sent?', '"Plans" was being sent when the app closed, and we could not find out whether it went out. Look in Sent before you send it again.'] }],
    ];

    /** The page that starts again: the store read from what was kept, and a seam whose look-up answers `find`. */
    async function startAgain(stored: object[], find: () => Promise<FoundSubmission[]>) {
      localStorage.clear();
      localStorage.setItem('compose_windows_v1', JSON.stringify(stored));
      vi.resetModules();
      const { useComposeWindows } = await import('./compose-windows');
      const { takeInterruptedSends } = await import('./keeper/kept-sends');
      const { createComposeSeam: seamOf } = await import('./send-seam');
      const windows = useComposeWindows();
      const toasts: [string, string, string?][] = [];
      const services = {
        sendEmail: vi.fn(),
        findSubmissions: vi.fn(find),
        checks: useSendChecks(),
        saveDraft: vi.fn(),
        deleteMessage: vi.fn(async () => ({})),
        pushUndo: vi.fn(),
        refresh: vi.fn(),
        toastSuccess: (title: string, text?: string) => void toasts.push(['success', title, text]),
        toastError: (title: string, text?: string) => void toasts.push(['error', title, text]),
        toastWarning: (title: string, text?: string) => void toasts.push(['warning', title, text]),
      };
      return { windows, services, toasts, takeInterruptedSends, seam: seamOf(windows, services) };
    }

    it.each(cases)('%s', async (_label, find, expected) => {
      const { windows, services, toasts, takeInterruptedSends, seam } = await startAgain([kept], find);
      expect(takeInterruptedSends(windows.windows).map((win) => win.id)).toEqual([4]);
      // Shown again while the service is asked; Send waits for the answer.
      const resumed = seam.resumeInterrupted(4);
      expect(windows.find(4)?.context).not.toHaveProperty('closedWhileSending');
      expect(services.checks.of(windowCheckKey(4))?.state).toBe('checking');
      await resumed;
      expect(services.findSubmissions).toHaveBeenCalledWith('mb1', '<m4@x.example>');
      expect(services.sendEmail).not.toHaveBeenCalled();
      expect(toasts).toEqual([expected.toast]);
      expect(services.checks.of(windowCheckKey(4))?.state).toBe(expected.check);
      if (!expected.open) {
        expect(windows.find(4)).toBeUndefined();
        expect(services.deleteMessage).toHaveBeenCalledWith('mb1', 'd9', 'Drafts');
        expect(services.pushUndo.mock.calls.length).toBe(expected.toast[2] === 'mira@northwind.example' ? 1 : 0);
        return;
      }
      const context = windows.find(4)?.context;
      // Everything it held is still there, and Send is usable again.
      expect(context).toMatchObject({ initialSubject: 'Plans', identityId: 'id-2', initialAttachments: kept.context.initialAttachments, sendResetNonce: 1 });
      expect(context).not.toHaveProperty('sendStarted');
      // Not found, the next Send goes straight out; unknown, the user has been told and decides.
      expect(context?.sendPending).toBe(expected.check === 'unsettled' ? true : undefined);
      expect(services.deleteMessage).not.toHaveBeenCalled();
    });

    it.each([
      ['scheduled', 'Scheduled'],
      ['confidential', 'Confidential message sent'],
    ])('closes a window whose own %s send the service has, as that send would have', async (kind, title) => {
      const { windows, services, toasts, takeInterruptedSends, seam } = await startAgain([], async () => [{ id: 'sub5', kind, status: 'pending' }]);
      const id = windows.open({ ...kept.context, sendPending: undefined, sendStarted: undefined, closedWhileSending: undefined });
      seam.ownSend(id, true);
      // X while the window's own send runs closes it, as before.
      expect(windows.find(id)?.context).toMatchObject({ sendStarted: expect.any(Number), ownSend: true });
      expect(takeInterruptedSends(windows.windows).map((win) => win.id)).toEqual([id]);
      await seam.resumeInterrupted(id);
      expect(windows.find(id)).toBeUndefined();
      expect(toasts.map(([kindOf, shown]) => [kindOf, shown])).toEqual([['success', title]]);
      expect(services.pushUndo).not.toHaveBeenCalled();
      expect(services.deleteMessage).toHaveBeenCalledWith('mb1', 'd9', 'Drafts');
    });

    it('checks again on request and closes the window once the service is found to have it', async () => {
      const find = vi.fn<() => Promise<FoundSubmission[]>>().mockRejectedValueOnce(new Error('offline')).mockResolvedValue([{ id: 'sub4', status: 'sent' }]);
      const { windows, services, toasts, takeInterruptedSends, seam } = await startAgain([kept], find);
      takeInterruptedSends(windows.windows);
      await seam.resumeInterrupted(4);
      services.checks.of(windowCheckKey(4))?.recheck?.();
      await vi.waitFor(() => expect(windows.find(4)).toBeUndefined());
      expect(toasts.at(-1)?.slice(0, 2)).toEqual(['success', 'Email sent']);
    });
  });

  it('reports a failed draft deletion after a successful send', async () => {
    const { services, seam, id } = await setup({ deleteMessage: vi.fn(async () => Promise.reject(new Error('gone'))) });
    await seam.send(id, message({ draftId: 'd7' }));
    expect(services.toastError).toHaveBeenCalledWith('Delete draft failed', 'gone');
    expect(services.refresh).toHaveBeenCalledOnce();
  });

  describe('a send whose answer never came', () => {
    const lost = () => Object.assign(new ApiError('Request timed out'), { outcome: 'unknown' as const });
    const inSeconds = (s: number) => new Date(Date.now() + s * 1000).toISOString();
    const cases: [string, () => Promise<FoundSubmission[]>, { closed: boolean; undoSeconds?: number; toast?: string; shown?: string }][] = [
      ['held by the service, time left', async () => [{ id: 'sub7', kind: 'hold', status: 'pending', sendAt: inSeconds(6.5) }], { closed: true, undoSeconds: 6, toast: 'mira@northwind.example, jo@x.example' }],
      ['gone out already', async () => [{ id: 'sub7', kind: 'hold', status: 'sent', sendAt: inSeconds(-3) }], { closed: true, toast: 'mira@northwind.example, jo@x.example. It went out before the answer came: too late to undo.' }],
      ['cancelled earlier', async () => [{ id: 'sub7', kind: 'hold', status: 'cancelled' }], { closed: false, shown: 'not-sent' }],
      ['not at the service', async () => [], { closed: false, shown: 'not-sent' }],
      ['not to be found out', async () => Promise.reject(lost()), { closed: false, shown: 'unsettled' }],
    ];

    it.each(cases)('%s: sent once, then the window shows what became of it', async (_label, find, expected) => {
      const { windows, services, seam, id } = await setup({ sendEmail: vi.fn(async () => Promise.reject(lost())), findSubmissions: vi.fn(find) });
      const messageId = () => (vi.mocked(services.sendEmail).mock.calls[0][1] as { messageId: string }).messageId;
      await seam.send(id, message());
      expect(services.sendEmail).toHaveBeenCalledOnce();
      expect(services.findSubmissions).toHaveBeenCalledWith('mb1', messageId());
      expect(windows.windows.length === 0).toBe(expected.closed);
      const shown = services.checks.of(windowCheckKey(id));
      expect(shown?.state).toBe(expected.shown);
      if (expected.closed) {
        expect(services.toastSuccess).toHaveBeenCalledWith('Email sent', expected.toast);
        if (expected.undoSeconds) expect(services.pushUndo).toHaveBeenCalledWith(expect.objectContaining({ submissionId: 'sub7', undoSeconds: expected.undoSeconds }));
        else expect(services.pushUndo).not.toHaveBeenCalled();
      } else {
        // Send comes back only now, and the window keeps its Message-ID for the next press.
        expect(windows.find(id)?.context.sendResetNonce).toBe(1);
        expect(windows.find(id)?.context.messageId).toBe(messageId());
        expect(services.toastSuccess).not.toHaveBeenCalled();
      }
    });

    it('sends again with the same Message-ID after Retry, and a check again that finds it closes the window', async () => {
      const send = vi.fn().mockRejectedValueOnce(lost()).mockResolvedValueOnce({ message: 'ok', submissionId: 's2', undoSeconds: 10 });
      const { windows, services, seam, id } = await setup({ sendEmail: send });
      await seam.send(id, message());
      await seam.send(id, message());
      expect(send.mock.calls[1][1].messageId).toBe(send.mock.calls[0][1].messageId);
      expect(windows.windows).toEqual([]);
      expect(services.checks.of(windowCheckKey(id))).toBeUndefined();

      const again = await setup({
        sendEmail: vi.fn(async () => Promise.reject(lost())),
        findSubmissions: vi.fn().mockRejectedValueOnce(lost()).mockResolvedValueOnce([{ id: 'sub3', kind: 'hold', status: 'sent' }]),
      });
      await again.seam.send(again.id, message());
      again.services.checks.of(windowCheckKey(again.id))!.recheck!();
      await vi.waitFor(() => expect(again.windows.windows).toEqual([]));
      expect(again.services.sendEmail).toHaveBeenCalledOnce();
    });

    it('after a reload looks up a send whose outcome was never learnt before sending it again', async () => {
      const table: [string, () => Promise<FoundSubmission[]>, number, boolean][] = [
        // label, look-up, sends, window closed
        ['it went out', async () => [{ id: 'sub5', kind: 'hold', status: 'sent' }], 0, true],
        ['it never arrived', async () => [], 1, true],
        ['nobody can tell', async () => Promise.reject(lost()), 0, false],
      ];
      for (const [label, find, sends, closed] of table) {
        const { windows, services, seam, id } = await setup({ findSubmissions: vi.fn(find) });
        // What the stored record holds after a reload in the middle of a send.
        Object.assign(windows.find(id)!.context, { messageId: '<m1@velmora.test>', sendPending: true });
        await seam.send(id, message());
        expect(vi.mocked(services.sendEmail).mock.calls.length, label).toBe(sends);
        expect(windows.windows.length === 0, label).toBe(closed);
        if (sends) expect((vi.mocked(services.sendEmail).mock.calls[0][1] as { messageId: string }).messageId).toBe('<m1@velmora.test>');
        if (!closed) {
          // Told it cannot be found out, the user may send it after all.
          expect(services.checks.of(windowCheckKey(id))?.state).toBe('unsettled');
          await seam.send(id, message());
          expect(services.sendEmail, label).toHaveBeenCalledOnce();
        }
      }
    });

    it('gives a window opened again after Undo a Message-ID of its own', async () => {
      const { windows, services, seam, id } = await setup();
      await seam.send(id, message());
      const reopened = vi.mocked(services.pushUndo).mock.calls[0][0].reopen!;
      expect(reopened.messageId).toBeUndefined();
      expect(windows.windows).toEqual([]);
    });
  });

  it('ignores a send for a window that is gone', async () => {
    const { services, seam } = await setup();
    await seam.send(999, message());
    expect(services.sendEmail).not.toHaveBeenCalled();
  });
});

describe('the root saves, discards and follows a window', () => {
  it('saves a draft, keeps the new draft id in the record and reloads', async () => {
    const { windows, services, seam, id } = await setup();
    await seam.saveDraft(id, { to: [], cc: [{ email: 'c@x.example' }], bcc: [], subject: '', body: '<p>a</p><p>b</p>', oldDraftId: 'd1' });
    expect(services.saveDraft).toHaveBeenCalledWith('mb1', { to: undefined, cc: 'c@x.example', bcc: undefined, subject: '', html: '<p>a</p><p>b</p>', text: 'ab', oldDraftId: 'd1' });
    expect(windows.find(id)?.context.initialDraftId).toBe('draft-new');
    expect(services.toastSuccess).toHaveBeenCalledWith('Draft saved', 'Untitled');
    expect(services.refresh).toHaveBeenCalledOnce();
  });

  it('keeps the picked sender and the files in the draft, and takes what was stored as the saved state', async () => {
    const { windows, services, seam, id } = await setup();
    const files = [{ blobId: 'b1', name: 'plan.pdf', type: 'application/pdf', size: 9 }];
    await seam.saveDraft(id, { to: [], cc: [], bcc: [], subject: 'S', body: '<p>x</p>', identityId: 'id-2', attachments: files, revision: 1, state: 'state-1' });
    expect(services.saveDraft).toHaveBeenCalledWith('mb1', expect.objectContaining({ identityId: 'id-2', attachments: files }));
    expect(windows.find(id)?.context).toMatchObject({ savedRevision: 1, savedState: 'state-1' });
    // The account address is no identity of the service: it is not sent as one.
    await seam.saveDraft(id, { to: [], cc: [], bcc: [], subject: 'S', body: '<p>x</p>', identityId: 'fallback', revision: 2, state: 'state-2' });
    expect(services.saveDraft).toHaveBeenLastCalledWith('mb1', expect.not.objectContaining({ identityId: expect.anything() }));
  });

  it('never takes an older save answered after a newer one as the saved state', async () => {
    const { windows, seam, id } = await setup();
    const contextOf = () => windows.find(id)?.context;
    seam.contextUpdate(id, { to: [], cc: [], bcc: [], subject: '', body: '', savedState: 'opened' });
    await seam.saveDraft(id, { to: [], cc: [], bcc: [], subject: '', body: '', revision: 2, state: 'state-2' });
    await seam.saveDraft(id, { to: [], cc: [], bcc: [], subject: '', body: '', revision: 1, state: 'state-1' });
    expect(contextOf()).toMatchObject({ savedRevision: 2, savedState: 'state-2' });
  });

  it('reports a failed draft save and changes nothing, so the window stays unsaved', async () => {
    const { windows, services, seam, id } = await setup({ saveDraft: vi.fn(async () => Promise.reject(new Error('Quota exceeded'))) });
    await seam.saveDraft(id, { to: [], cc: [], bcc: [], subject: 'S', body: '', revision: 1 });
    expect(services.toastError).toHaveBeenCalledWith('Save draft failed', 'Quota exceeded');
    expect(windows.find(id)?.context.initialDraftId).toBeUndefined();
    expect(windows.find(id)?.context.savedRevision).toBeUndefined();
    expect(windows.find(id)?.context.savedState).toBeUndefined();
  });

  it.each([
    ['with a stored draft deletes it and reloads', { draftId: 'd1' }, 1],
    ['without one deletes nothing', {}, 0],
  ])('discarding %s', async (_name, payload, deletions) => {
    const { windows, services, seam, id } = await setup();
    await seam.discard(id, payload);
    expect(windows.windows).toEqual([]);
    expect(services.deleteMessage).toHaveBeenCalledTimes(deletions);
    expect(services.refresh).toHaveBeenCalledTimes(deletions);
  });

  it('closes a window that sent by itself, deletes the draft it had stored and reloads', async () => {
    const { windows, services, seam, id } = await setup();
    void seam.saveDraft(id, { to: [], cc: [], bcc: [], subject: 'S', body: '<p>x</p>' });
    await seam.sentExternally(id);
    expect(windows.windows).toEqual([]);
    expect(services.deleteMessage).toHaveBeenCalledWith('mb1', 'draft-new', 'Drafts');
    expect(services.refresh).toHaveBeenCalled();
  });

  it('runs a second save after the first, replacing the draft the first stored', async () => {
    let answer: (value: { message: string; draftId: string }) => void = () => {};
    const saveDraft = vi.fn(async () => ({ message: 'Draft saved', draftId: 'd2' }));
    saveDraft.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const { windows, seam, id } = await setup({ saveDraft });
    const draft = { to: [], cc: [], bcc: [], subject: 'S', body: '<p>x</p>' };
    const first = seam.saveDraft(id, { ...draft, revision: 1 });
    const second = seam.saveDraft(id, { ...draft, revision: 2 });
    await Promise.resolve();
    expect(saveDraft).toHaveBeenCalledOnce();
    answer({ message: 'Draft saved', draftId: 'd1' });
    await Promise.all([first, second]);
    expect(saveDraft.mock.calls.map((call) => (call as unknown[])[1])).toEqual([
      expect.not.objectContaining({ oldDraftId: expect.anything() }),
      expect.objectContaining({ oldDraftId: 'd1' }),
    ]);
    expect(windows.find(id)?.context).toMatchObject({ initialDraftId: 'd2', savedRevision: 2 });
  });

  it('deletes the draft a save still running stored, once a send has gone out', async () => {
    let answer: (value: { message: string; draftId: string }) => void = () => {};
    const { services, seam, id } = await setup({ saveDraft: vi.fn(() => new Promise<{ message: string; draftId: string }>((resolve) => (answer = resolve))) });
    void seam.saveDraft(id, { to: [], cc: [], bcc: [], subject: 'S', body: '<p>x</p>' });
    const sending = seam.send(id, message());
    await Promise.resolve();
    answer({ message: 'Draft saved', draftId: 'late' });
    await sending;
    expect(services.deleteMessage).toHaveBeenCalledWith('mb1', 'late', 'Drafts');
  });

  it('copies the edit state into the persisted record', async () => {
    const { seam, id } = await setup();
    seam.contextUpdate(id, { to: [{ email: 'a@x.example' }], cc: [], bcc: [], subject: 'Now', body: '<p>now</p>' });
    await Promise.resolve();
    const stored = JSON.parse(localStorage.getItem('compose_windows_v1')!)[0].context;
    expect(stored).toMatchObject({ initialTo: [{ email: 'a@x.example' }], initialCc: [], initialBcc: [], initialSubject: 'Now', initialBody: '<p>now</p>' });
  });
});
