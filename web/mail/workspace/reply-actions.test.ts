import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MailRecipient } from '@/data/addresses';
import type { MailMessage } from '@/data/offline';
import { message } from '@/data/offline/test-fixture';
import type { ReplySendEvent } from '@/compose/reply';
import { registerReply, unregisterReply } from '@/compose/reply/reply-registry';
import { keepReply, keptReply, noteReplySending, reloadKeptRepliesForTests } from '@/compose/keeper/kept-replies';
import { formatRecipientList, replyRecipients, replyText, useReplyActions, type ReplyServices } from './reply-actions';
import { ApiError } from '@/api/errors';
import { replyCheckKey, useSendChecks, type FoundSubmission } from '@/compose/send-outcome';

const ME = 'me@example.com';

function mail(extra: Partial<MailMessage> & { ccAddresses?: string[] } = {}): MailMessage {
  return message('m1', 'inbox', '2026-01-05T09:30:00Z', extra);
}

const people = (count: number): MailRecipient[] => Array.from({ length: count }, (_, i) => ({ email: `p${i + 1}@example.com` }));

function replyEvent(extra: Partial<ReplySendEvent> = {}): ReplySendEvent {
  return {
    replyId: 'm1#0',
    to: [{ email: 'ann@example.com', name: 'Ann' }],
    subject: 'Re: Plan',
    body: '<p>Yes &amp; no</p><br><div class="velmora-quote"><p>On Jan 5, Ann wrote:</p><blockquote>Q</blockquote></div>',
    mode: 'reply',
    inReplyTo: '<m1@test>',
    references: '<m0@test> <m1@test>',
    ...extra,
  };
}

function setup(options: { guard?: boolean; mailbox?: string; sendFails?: Error; draftFails?: Error; find?: () => Promise<FoundSubmission[]> } = {}) {
  const view = { replyToMessage: vi.fn(), forwardMessage: vi.fn(), cancelReply: vi.fn() };
  const toasts: string[] = [];
  const services: ReplyServices = {
    mailboxId: () => options.mailbox ?? 'mbx',
    accountEmail: () => ME,
    replyAllGuard: () => options.guard ?? false,
    sendEmail: vi.fn(async () => {
      if (options.sendFails) throw options.sendFails;
      return { message: 'Email sent' };
    }),
    findSubmissions: vi.fn(options.find ?? (async () => [])),
    saveDraft: vi.fn(async () => {
      if (options.draftFails) throw options.draftFails;
      return { draftId: `d${(services.saveDraft as ReturnType<typeof vi.fn>).mock.calls.length}` };
    }),
    deleteMessage: vi.fn(async () => ({})),
    toastSuccess: (title, text) => void toasts.push(`success ${title}${text ? `: ${text}` : ''}`),
    toastError: (title, text) => void toasts.push(`error ${title}${text ? `: ${text}` : ''}`),
    toastWarning: (title, text) => void toasts.push(`warning ${title}${text ? `: ${text}` : ''}`),
  };
  const replies = useReplyActions(() => view, services);
  const sent = () => (services.sendEmail as ReturnType<typeof vi.fn>).mock.calls.map((call) => call[1] as Record<string, unknown>);
  const drafts = () => (services.saveDraft as ReturnType<typeof vi.fn>).mock.calls.map((call) => call[1] as Record<string, unknown>);
  return { replies, view, services, toasts, sent, drafts };
}

afterEach(() => vi.restoreAllMocks());

describe('reply recipients', () => {
  it.each([
    ['forward: nobody', 'forward', {}, []],
    ['reply: the sender with the name', 'reply', {}, [{ email: 'ann@example.com', name: 'Ann' }]],
    ['reply to one\'s own message: the first To address', 'reply', { fromAddress: 'Me@Example.com', toAddresses: ['"Bo" <bo@example.com>', 'cy@example.com'] }, [{ email: 'bo@example.com', name: 'Bo' }]],
    ['reply to one\'s own message whose To does not parse: nobody', 'reply', { fromAddress: ME, toAddresses: ['undisclosed'] }, []],
    ['reply to a sender that does not parse: nobody', 'reply', { fromAddress: 'mailer-daemon' }, []],
    [
      'reply all: sender, To, Cc without self and repeats, letter case ignored',
      'replyall',
      {
        toAddresses: ['ME@example.com', 'bo@example.com', 'ANN@example.com', 'not an address'],
        ccAddresses: ['"Cy" <cy@example.com>', 'Bo@Example.com', 'me@example.com'],
      },
      [{ email: 'ann@example.com', name: 'Ann' }, { email: 'bo@example.com' }, { email: 'cy@example.com', name: 'Cy' }],
    ],
    ['reply all to one\'s own message: the recipients only', 'replyall', { fromAddress: ME, toAddresses: ['bo@example.com', 'cy@example.com'] }, [{ email: 'bo@example.com' }, { email: 'cy@example.com' }]],
  ] as const)('%s', (_name, mode, extra, expected) => {
    expect(replyRecipients(mail(extra as Partial<MailMessage>), mode, ME)).toEqual(expected);
  });

  it('follows the reply mode of the page', () => {
    const { replies, view } = setup();
    const original = mail({ toAddresses: [ME, 'bo@example.com'] });
    replies.startReplyAll(original);
    expect(replies.replyMode.value).toBe('replyall');
    expect(view.replyToMessage).toHaveBeenCalledWith(original);
    expect(replies.replyRecipients(original).map((entry) => entry.email)).toEqual(['ann@example.com', 'bo@example.com']);
    replies.startForward(original);
    expect(view.forwardMessage).toHaveBeenCalledWith(original);
    expect(replies.replyRecipients(original)).toEqual([]);
    replies.switchMode('reply');
    expect(replies.replyRecipients(original).map((entry) => entry.email)).toEqual(['ann@example.com']);
  });
});

describe('address list and text part', () => {
  it.each([
    [[{ email: 'ann@example.com', name: 'Ann "A" Lee' }, { email: 'bo@example.com' }], `"Ann 'A' Lee" <ann@example.com>, bo@example.com`],
    [[{ email: '"Cy" <cy@example.com>' }, { email: 'broken' }], '"Cy" <cy@example.com>'],
    [[], ''],
  ])('%j → %j', (list, expected) => {
    expect(formatRecipientList(list)).toBe(expected);
  });

  it('drops every tag and keeps the entities', () => {
    expect(replyText('<p>a &lt; b &amp; c</p><br><div class="q">d</div>')).toBe('a < b & c\n\nd\n');
  });
});

describe('sending a reply', () => {
  it('sends the recipients in the address form with the headers, then closes the reply', async () => {
    const { replies, view, toasts, sent } = setup();
    const replyId = registerReply('m1', () => {});
    const attachments = [{ blobId: 'b1', name: 'a.txt', type: 'text/plain', size: 3 }];
    await replies.sendReply(replyEvent({ replyId, to: [{ email: 'ann@example.com', name: 'Ann' }, { email: 'bo@example.com' }], attachments }));
    unregisterReply(replyId);
    expect(sent()).toEqual([
      {
        to: '"Ann" <ann@example.com>, bo@example.com',
        subject: 'Re: Plan',
        html: replyEvent().body,
        text: 'Yes & no\n\nOn Jan 5, Ann wrote:\nQ\n\n',
        inReplyTo: '<m1@test>',
        references: '<m0@test> <m1@test>',
        attachments,
        messageId: expect.stringMatching(/^<[^@<>]+@example\.com>$/),
      },
    ]);
    expect(toasts).toEqual(['success Reply sent']);
    expect(view.cancelReply).toHaveBeenCalledOnce();
    expect(replies.sendResetNonce.value).toBe(0);
  });

  it('leaves out empty threading headers', async () => {
    const { replies, sent } = setup();
    await replies.sendReply(replyEvent({ inReplyTo: undefined, references: undefined }));
    expect(Object.keys(sent()[0])).toEqual(['to', 'subject', 'html', 'text', 'messageId']);
  });

  it('keeps the reply open and gives its Send back when the service refuses', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { replies, view, toasts, drafts } = setup({ sendFails: new ApiError('Daily limit reached', 403) });
    const release = vi.fn();
    const replyId = registerReply('m1', release);
    await replies.sendReply(replyEvent({ replyId }));
    unregisterReply(replyId);
    expect(toasts).toEqual(['error Reply failed: Daily limit reached']);
    expect(release).toHaveBeenCalledOnce();
    expect(drafts()).toEqual([]);
    expect(view.cancelReply).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalledWith('Reply failed:', expect.any(ApiError));
  });

  it('a slow reply that succeeds closes only itself, and its saved draft goes', async () => {
    const { replies, view, services } = setup();
    const first = registerReply('m1', () => {});
    await replies.saveReplyDraft({ replyId: first, to: [], subject: 'Re: A', body: '<p>a</p>', inReplyTo: '' });
    let answer: (value: unknown) => void = () => {};
    vi.mocked(services.sendEmail).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const sending = replies.sendReply(replyEvent({ replyId: first }));
    // The user leaves that conversation and starts a reply to another one.
    unregisterReply(first);
    const second = registerReply('m2', () => {});
    answer({});
    await sending;
    expect(view.cancelReply).not.toHaveBeenCalled();
    expect(services.deleteMessage).toHaveBeenCalledWith('mbx', 'd1', 'Drafts');
    unregisterReply(second);
  });

  it('keeps a failed reply that is no longer on screen in Drafts, and says so', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { replies, toasts, drafts } = setup({ sendFails: new ApiError('Service unavailable', 503) });
    await replies.sendReply(replyEvent({ replyId: 'm1#gone' }));
    expect(drafts()).toEqual([expect.objectContaining({ subject: 'Re: Plan', html: replyEvent().body, to: '"Ann" <ann@example.com>' })]);
    expect(toasts).toEqual(['error Reply not sent: saved to Drafts: Your reply “Re: Plan” could not be sent (Service unavailable). It is in Drafts.']);
  });

  describe('a reply whose answer never came', () => {
    const lost = () => Object.assign(new ApiError('Request timed out'), { outcome: 'unknown' as const });
    const cases: [string, boolean, () => Promise<FoundSubmission[]>, string[], number, string | undefined][] = [
      // label, still on screen, look-up, toasts, drafts saved, what the reply shows
      ['the service has it, reply open', true, async () => [{ id: 's1', status: 'pending' }], ['success Reply sent'], 0, undefined],
      ['the service has it, reply gone', false, async () => [{ id: 's1', status: 'sent' }], ['success Reply sent'], 0, undefined],
      ['not at the service, reply open', true, async () => [], [], 0, 'not-sent'],
      ['not at the service, reply gone', false, async () => [], ['error Reply not sent: saved to Drafts: Your reply “Re: Plan” could not be sent (Request timed out). It is in Drafts.'], 1, undefined],
      ['not to be found out, reply open', true, async () => Promise.reject(lost()), ['error Not known whether it was sent: No answer came, and we could not find out whether your message went out. Look in Sent before you send it again.'], 0, 'unsettled'],
      ['not to be found out, reply gone', false, async () => Promise.reject(lost()), ['error Not known whether it was sent: No answer came, and we could not find out whether your reply “Re: Plan” went out. A copy is in Drafts: look in Sent before you send it.'], 1, undefined],
    ];

    it.each(cases)('%s', async (_label, open, find, toasts, draftCount, shown) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const setupResult = setup({ sendFails: lost(), find });
      const replyId = open ? registerReply('m1', () => {}) : 'm1#gone';
      await setupResult.replies.sendReply(replyEvent({ replyId }));
      expect(setupResult.sent()).toHaveLength(1);
      expect(setupResult.services.findSubmissions).toHaveBeenCalledWith('mbx', setupResult.sent()[0].messageId);
      expect(setupResult.toasts).toEqual(toasts);
      expect(setupResult.drafts()).toHaveLength(draftCount);
      expect(useSendChecks().of(replyCheckKey(replyId))?.state).toBe(shown);
      unregisterReply(replyId);
    });

    it('sends again with the same Message-ID when Retry is pressed after a look-up found nothing', async () => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const { replies, services, sent, toasts } = setup();
      vi.mocked(services.sendEmail).mockRejectedValueOnce(lost());
      const replyId = registerReply('m1', () => {});
      await replies.sendReply(replyEvent({ replyId }));
      await replies.sendReply(replyEvent({ replyId }));
      unregisterReply(replyId);
      expect(sent()).toHaveLength(2);
      expect(sent()[1].messageId).toBe(sent()[0].messageId);
      expect(toasts).toEqual(['success Reply sent']);
      expect(useSendChecks().of(replyCheckKey(replyId))).toBeUndefined();
    });
  });

  it.each([
    ['goes out: the kept copy and the draft it was saved as earlier go', {} as { sendFails?: Error; draftFails?: Error }, 'gone', 'd-old'],
    ['fails after the reply left the screen: it goes to Drafts with its files, and the kept copy goes', { sendFails: new Error('Network down') }, 'gone', null],
    ['fails and Drafts refuses too: the copy stays on the device, and the toast says so', { sendFails: new Error('Network down'), draftFails: new Error('down') }, 'kept', null],
  ])('a kept reply that %s', async (_name, options, end, deleted) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.clear();
    reloadKeptRepliesForTests();
    const files = [{ blobId: 'b1', name: 'plan.pdf', type: 'application/pdf', size: 9 }];
    keepReply({ mailboxId: 'mbx', key: 'm1', mode: 'reply', to: [], typedSubject: '', body: '<p>Yes</p>', attachments: files, draftId: 'd-old' });
    const { replies, toasts, drafts, services } = setup(options);
    await replies.sendReply(replyEvent({ replyId: 'm1#gone', keptKey: 'm1', attachments: files }));
    expect(keptReply('mbx', 'm1') !== undefined).toBe(end === 'kept');
    if (options.sendFails) expect(drafts()[0]).toMatchObject({ attachments: files, oldDraftId: 'd-old' });
    if (deleted) expect(services.deleteMessage).toHaveBeenCalledWith('mbx', deleted, 'Drafts');
    if (end === 'kept') expect(toasts.at(-1)).toContain('It is kept on this device and opens again with its conversation.');
  });

  describe('a kept reply whose send was running when the page went away', () => {
    function keptMidSend(): void {
      localStorage.clear();
      reloadKeptRepliesForTests();
      keepReply({ mailboxId: 'mbx', key: 'm1', mode: 'reply', to: [], typedSubject: '', body: '<p>Yes</p>', attachments: [], draftId: 'd-old' });
      noteReplySending('mbx', 'm1', '<r1@example.com>');
      // The next page reads the keeper afresh.
      reloadKeptRepliesForTests();
    }

    it('keeps the Message-ID and the open send with the kept copy, and sends again with the same Message-ID', async () => {
      keptMidSend();
      expect(keptReply('mbx', 'm1')).toMatchObject({ messageId: '<r1@example.com>', sendStarted: expect.any(Number) });
      const { replies, sent } = setup();
      await replies.sendReply(replyEvent({ replyId: 'm1#back', keptKey: 'm1' }));
      expect(sent()[0].messageId).toBe('<r1@example.com>');
    });

    it.each([
      ['the service has it: the kept copy and its draft go', async () => [{ id: 's1', status: 'sent' }], false, 'success Reply sent: Your reply had gone out before the app closed.'],
      ['the service does not have it: kept for its conversation', async () => [], true, 'error Not sent: A reply had not gone out when the app closed. Nothing was sent; it opens again with its conversation.'],
      ['the look-up fails: kept, with the warning to look in Sent', async () => Promise.reject(new Error('offline')), true, 'warning Was this sent?: A reply was being sent when the app closed, and we could not find out whether it went out. Look in Sent before you send it again; it opens again with its conversation.'],
    ])('is looked up as the page starts: %s', async (_name, find, kept, toast) => {
      keptMidSend();
      const { replies, services, toasts, sent } = setup({ find });
      await replies.resumeInterrupted();
      expect(services.findSubmissions).toHaveBeenCalledWith('mbx', '<r1@example.com>');
      expect(sent()).toEqual([]);
      expect(toasts).toEqual([toast]);
      expect(keptReply('mbx', 'm1') !== undefined).toBe(kept);
      if (kept) expect(keptReply('mbx', 'm1')).not.toHaveProperty('sendStarted');
      else expect(services.deleteMessage).toHaveBeenCalledWith('mbx', 'd-old', 'Drafts');
      // Settled once: a second start asks nothing.
      await replies.resumeInterrupted();
      expect(services.findSubmissions).toHaveBeenCalledOnce();
    });
  });

  it('gives Send back without sending when no mailbox is active', async () => {
    const { replies, sent } = setup({ mailbox: '' });
    await replies.sendReply(replyEvent());
    expect(sent()).toEqual([]);
    expect(replies.sendResetNonce.value).toBe(1);
  });
});

describe('reply-all guard', () => {
  it.each([
    ['guard on, reply all to 6', { guard: true }, 'replyall', 6, true],
    ['guard on, reply all to 5', { guard: true }, 'replyall', 5, false],
    ['guard off, reply all to 6', { guard: false }, 'replyall', 6, false],
    ['guard on, plain reply to 6', { guard: true }, 'reply', 6, false],
  ] as const)('%s: held = %s', async (_name, options, mode, count, held) => {
    const { replies, sent } = setup(options);
    await replies.sendReply(replyEvent({ mode, to: people(count) }));
    expect(replies.replyAllGuardOpen.value).toBe(held);
    expect(replies.pendingReply.value?.to.length ?? 0).toBe(held ? count : 0);
    expect(sent()).toHaveLength(held ? 0 : 1);
  });

  async function held() {
    const context = setup({ guard: true });
    await context.replies.sendReply(replyEvent({ mode: 'replyall', to: people(6) }));
    return context;
  }

  it('"reply all" sends the held reply to everyone', async () => {
    const { replies, sent } = await held();
    await replies.confirmReplyAll();
    expect(sent().map((message) => message.to)).toEqual([people(6).map((entry) => entry.email).join(', ')]);
    expect(replies.pendingReply.value).toBeNull();
    expect(replies.replyAllGuardOpen.value).toBe(false);
  });

  it('"reply only" sends to the first recipient alone', async () => {
    const { replies, sent, toasts } = await held();
    await replies.replyToFirstOnly();
    expect(sent().map((message) => message.to)).toEqual(['p1@example.com']);
    expect(toasts).toEqual(['success Reply sent']);
    expect(replies.pendingReply.value).toBeNull();
  });

  it('"cancel" drops the reply and gives Send back', async () => {
    const { replies, sent } = await held();
    replies.cancelGuardedReply();
    expect(sent()).toEqual([]);
    expect(replies.pendingReply.value).toBeNull();
    expect(replies.sendResetNonce.value).toBe(1);
  });
});

describe('saving a reply as a draft', () => {
  it('saves the reply with its headers and replaces its own earlier draft', async () => {
    const { replies, drafts, toasts } = setup();
    const original = mail();
    replies.startReply(original);
    const draft = { replyId: 'm1#1', to: [{ email: 'ann@example.com', name: 'Ann' }], subject: 'Re: Plan', body: '<p>Draft</p>', inReplyTo: '<m1@test>', references: '<m1@test>' };
    await replies.saveReplyDraft(draft);
    await replies.saveReplyDraft(draft);
    expect(drafts()).toEqual([
      { to: '"Ann" <ann@example.com>', subject: 'Re: Plan', html: '<p>Draft</p>', text: 'Draft\n', inReplyTo: '<m1@test>', references: '<m1@test>' },
      { to: '"Ann" <ann@example.com>', subject: 'Re: Plan', html: '<p>Draft</p>', text: 'Draft\n', inReplyTo: '<m1@test>', references: '<m1@test>', oldDraftId: 'd1' },
    ]);
    expect(toasts).toEqual(['success Draft saved: Re: Plan', 'success Draft saved: Re: Plan']);
    // A new reply starts a new draft.
    replies.startReply(original);
    await replies.saveReplyDraft({ ...draft, replyId: 'm1#2' });
    expect(drafts()[2]).not.toHaveProperty('oldDraftId');
  });

  it('names an empty subject "(Draft)" and leaves out empty recipients and headers', async () => {
    const { replies, drafts, toasts } = setup();
    await replies.saveReplyDraft({ replyId: 'm1#1', to: [], subject: '', body: '', inReplyTo: '' });
    expect(drafts()).toEqual([{ subject: '(Draft)', html: '', text: '' }]);
    expect(toasts).toEqual(['success Draft saved: Untitled']);
  });

  it('reports a failed save', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { replies, toasts } = setup({ draftFails: new Error('Mailbox full') });
    await replies.saveReplyDraft({ replyId: 'm1#1', to: [], subject: 'Re: Plan', body: '<p>x</p>', inReplyTo: '' });
    expect(toasts).toEqual(['error Save draft failed: Mailbox full']);
  });

  it('runs two quick saves one after the other, the second replacing the first', async () => {
    const { replies, services, drafts } = setup();
    let answer: (value: { draftId: string }) => void = () => {};
    vi.mocked(services.saveDraft).mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const draft = { replyId: 'm1#1', to: [], subject: 'Re: Plan', body: '<p>x</p>', inReplyTo: '' };
    const first = replies.saveReplyDraft(draft);
    const second = replies.saveReplyDraft(draft);
    await Promise.resolve();
    expect(drafts()).toHaveLength(1);
    answer({ draftId: 'slow-1' });
    await Promise.all([first, second]);
    expect(drafts()[1]).toMatchObject({ oldDraftId: 'slow-1' });
  });
});
