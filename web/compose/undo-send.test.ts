import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/api/errors';
import { resetUndoSendForTests, undoEntryText, undoHeldSend, undoProgress, useUndoSend } from './undo-send';

const held = (submissionId: string, undoSeconds = 10, label = 'mira@northwind.example') => ({ mailboxId: 'mb1', submissionId, undoSeconds, label });

function services(cancel: () => Promise<unknown>) {
  return { cancelSubmission: vi.fn(cancel as () => Promise<{ draftId?: string }>), reopen: vi.fn(), toastSuccess: vi.fn(), toastError: vi.fn(), toastWarning: vi.fn(), refresh: vi.fn() };
}

const sentWindow = { mailboxId: 'mb1', from: 'dana@velmora.test', initialSubject: 'Plans', initialAttachments: [{ blobId: 'b1', name: 'a.txt', type: 'text/plain', size: 3 }], unsaved: true };

describe('undo send', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-02T10:00:00Z'));
    resetUndoSendForTests();
  });
  afterEach(() => {
    resetUndoSendForTests();
    vi.useRealTimers();
  });

  it('counts down, expires, and disappears 3 s after its hold time', () => {
    const store = useUndoSend();
    const entry = store.push(held('s1', 10));
    expect(entry).toMatchObject({ id: 's1', state: 'pending', durationMs: 10_000 });
    vi.advanceTimersByTime(5_000);
    expect(undoProgress(store.entries[0], Date.now())).toBe(50);
    vi.advanceTimersByTime(5_000);
    expect(store.entries[0].state).toBe('expired');
    vi.advanceTimersByTime(2_800);
    expect(store.entries).toHaveLength(1);
    vi.advanceTimersByTime(200);
    expect(store.entries).toHaveLength(0);
  });

  it('counts a hold below 1 s as 1 s, and names a local id without a submission id', () => {
    const store = useUndoSend();
    expect(store.push(held('s1', 0)).durationMs).toBe(1_000);
    expect(store.push(held('', 0.2)).id).toBe(`local-${Date.now()}`);
  });

  it('keeps two sends in push order; the toast shows the newest on top', () => {
    const store = useUndoSend();
    store.push(held('s1'));
    store.push(held('s2'));
    expect(store.entries.map((entry) => entry.submissionId)).toEqual(['s1', 's2']);
  });

  it('cancels on Undo: canceled at once, removed 3 s later, and the drafts reload', async () => {
    const store = useUndoSend();
    const entry = store.push(held('s1'));
    const api = services(() => Promise.resolve({ message: 'ok' }));
    await undoHeldSend(store, entry, api);
    expect(api.cancelSubmission).toHaveBeenCalledWith('mb1', 's1');
    expect(store.entries[0].state).toBe('canceled');
    expect(api.toastSuccess).toHaveBeenCalledWith('Sending canceled', undefined);
    expect(api.refresh).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(3_000);
    expect(store.entries).toHaveLength(0);
  });

  it.each([
    ['a service that keeps nothing: the window comes back unsaved', {}, { ...sentWindow }],
    ['a service that kept a draft: the window edits it', { draftId: 'd9' }, { mailboxId: 'mb1', from: 'dana@velmora.test', initialSubject: 'Plans', initialAttachments: sentWindow.initialAttachments, initialDraftId: 'd9' }],
  ])('opens the window again on Undo with %s', async (_name, answer, reopened) => {
    const store = useUndoSend();
    const entry = store.push({ ...held('s1'), reopen: sentWindow });
    const api = services(() => Promise.resolve({ message: 'ok', ...answer }));
    await undoHeldSend(store, entry, api);
    expect(api.reopen).toHaveBeenCalledWith(reopened);
    expect(api.toastSuccess).toHaveBeenCalledWith('Sending canceled', 'Your message is open again.');
  });

  it('stays canceling past its hold time while the Undo request runs', async () => {
    const store = useUndoSend();
    const entry = store.push(held('s1', 2));
    let answer!: () => void;
    const api = services(() => new Promise<void>((resolve) => (answer = resolve)));
    const undo = undoHeldSend(store, entry, api);
    vi.advanceTimersByTime(10_000);
    expect(store.entries[0].state).toBe('canceling');
    answer();
    await undo;
    expect(store.entries[0].state).toBe('canceled');
  });

  it.each([
    ['with hold time left goes back to pending', 10, 1_000, 'pending', undefined],
    ['after its hold time counts as sent', 2, 5_000, 'expired', undefined],
    ['answered with a conflict counts as sent even with hold time left', 10, 1_000, 'expired', 409],
  ])('a refused cancellation %s', async (_name, seconds, elapsed, state, status) => {
    const store = useUndoSend();
    const entry = store.push(held('s1', seconds));
    const api = services(() => new Promise((_resolve, reject) => setTimeout(() => reject(new ApiError('The message has already been sent', status)), elapsed)));
    const undo = undoHeldSend(store, entry, api);
    await vi.advanceTimersByTimeAsync(elapsed);
    await undo;
    expect(store.entries[0].state).toBe(state);
    expect(api.toastError).toHaveBeenCalledWith('Undo failed', 'The message has already been sent');
    expect(api.refresh).not.toHaveBeenCalled();
  });

  describe('a cancel whose answer never came, or came as a conflict', () => {
    const lost = () => Object.assign(new ApiError('Request timed out'), { outcome: 'unknown' as const });
    const cases: [string, () => unknown, string, string, { reopenedDraft?: string; toast?: [string, string] }][] = [
      // label, cancel failure, submission status found, entry state, what the user sees
      ['went through: the window opens on the kept draft', lost, 'cancelled', 'canceled', { reopenedDraft: 'd5' }],
      ['was an earlier cancel whose answer was lost', () => new ApiError('Submission already cancelled', 409), 'cancelled', 'canceled', { reopenedDraft: 'd5' }],
      ['came after the message went out', lost, 'sent', 'expired', { toast: ['Too late to undo', 'Request timed out'] }],
      ['left the message waiting: Undo is offered again', lost, 'pending', 'pending', { toast: ['Undo failed', 'Request timed out'] }],
    ];

    it.each(cases)('%s', async (_label, failure, status, state, shown) => {
      const store = useUndoSend();
      const entry = store.push({ ...held('s1'), reopen: sentWindow, messageId: '<m1@velmora.test>' });
      const api = {
        ...services(() => Promise.reject(failure())),
        findSubmissions: vi.fn(async () => [{ id: 'other', status: 'sent' }, { id: 's1', status, emailId: 'd5' }]),
      };
      await undoHeldSend(store, entry, api);
      expect(api.findSubmissions).toHaveBeenCalledWith('mb1', '<m1@velmora.test>');
      expect(store.entries[0].state).toBe(state);
      if (shown.reopenedDraft) expect(api.reopen).toHaveBeenCalledWith(expect.objectContaining({ initialDraftId: shown.reopenedDraft }));
      else expect(api.reopen).not.toHaveBeenCalled();
      if (shown.toast) expect(api.toastError).toHaveBeenCalledWith(...shown.toast);
      else expect(api.toastError).not.toHaveBeenCalled();
    });
  });

  it('says no answer came when neither the cancel nor the look-up tells what became of the message', async () => {
    const store = useUndoSend();
    const entry = store.push({ ...held('s1'), reopen: sentWindow, messageId: '<m1@velmora.test>' });
    const api = {
      ...services(() => Promise.reject(Object.assign(new ApiError('Network error'), { outcome: 'unknown' as const }))),
      findSubmissions: vi.fn(() => Promise.reject(new ApiError('Network error'))),
    };
    await undoHeldSend(store, entry, api);
    expect(store.entries[0].state).toBe('pending');
    expect(api.reopen).not.toHaveBeenCalled();
    expect(api.toastSuccess).not.toHaveBeenCalled();
    expect(api.toastError).not.toHaveBeenCalled();
    expect(api.toastWarning).toHaveBeenCalledWith('No answer from the mail service', expect.any(String));
  });

  it('removes a dismissed entry at once, whatever its state', () => {
    const store = useUndoSend();
    store.push(held('s1'));
    store.push(held('s2'));
    store.markCanceling('s2');
    store.dismiss('s2');
    store.dismiss('s1');
    expect(store.entries).toEqual([]);
  });

  it.each([
    ['pending', 'a@x.example, b@y.example', 'Message sent to a@x.example, b@y.example.'],
    ['pending', '', 'Message sent.'],
    ['canceling', 'a@x.example', 'Canceling...'],
    ['canceled', 'a@x.example', 'Sending canceled.'],
    ['expired', 'a@x.example', 'Message sent.'],
  ] as const)('reads %s (label %j) as %j', (state, label, text) => {
    expect(undoEntryText({ state, label })).toBe(text);
  });
});
