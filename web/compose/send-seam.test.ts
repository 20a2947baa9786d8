import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createComposeSeam, type ComposeSendEvent, type SeamServices } from './send-seam';
// Loaded once up front; the cases below load the store afresh from local storage.
import './compose-windows';

async function setup(overrides: Partial<SeamServices> = {}) {
  localStorage.clear();
  vi.resetModules();
  const { useComposeWindows } = await import('./compose-windows');
  const windows = useComposeWindows();
  const services = {
    sendEmail: vi.fn(async () => ({ message: 'Email sent', submissionId: 'sub1', undoSeconds: 10 })),
    saveDraft: vi.fn(async () => ({ message: 'Draft saved', draftId: 'draft-new' })),
    deleteMessage: vi.fn(async () => ({})),
    pushUndo: vi.fn(),
    refresh: vi.fn(),
    toastSuccess: vi.fn(),
    toastError: vi.fn(),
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
    });
    expect(services.pushUndo).toHaveBeenCalledWith({
      mailboxId: 'mb1',
      submissionId: 'sub1',
      undoSeconds: 10,
      label: 'mira@northwind.example, jo@x.example',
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
    const { windows, services, seam, id } = await setup({ sendEmail: vi.fn(async () => Promise.reject(new Error('Daily limit reached'))) });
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

  it('brings back, with a warning, a window whose send was running when the page went away', async () => {
    localStorage.clear();
    localStorage.setItem('compose_windows_v1', JSON.stringify([{ id: 4, context: { mailboxId: 'mb1', from: 'd@x', initialSubject: 'Plans', sendStarted: 1, closedWhileSending: true } }]));
    vi.resetModules();
    const { useComposeWindows } = await import('./compose-windows');
    const { takeInterruptedSends } = await import('./keeper/kept-sends');
    const windows = useComposeWindows();
    expect(takeInterruptedSends(windows.windows).map((win) => win.id)).toEqual([4]);
    expect(windows.find(4)?.context).toEqual({ mailboxId: 'mb1', from: 'd@x', initialSubject: 'Plans' });
    expect(takeInterruptedSends(windows.windows)).toEqual([]);
  });

  it('reports a failed draft deletion after a successful send', async () => {
    const { services, seam, id } = await setup({ deleteMessage: vi.fn(async () => Promise.reject(new Error('gone'))) });
    await seam.send(id, message({ draftId: 'd7' }));
    expect(services.toastError).toHaveBeenCalledWith('Delete draft failed', 'gone');
    expect(services.refresh).toHaveBeenCalledOnce();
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
