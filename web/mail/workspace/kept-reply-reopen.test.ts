import { beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick, reactive } from 'vue';
import { message } from '@/data/offline/test-fixture';
import type { MailMessage } from '@/data/offline';
import { dropReply, keepReply, noteReplySending, noteReplySendOver, reloadKeptRepliesForTests } from '@/compose/keeper/kept-replies';
import { useKeptReplyReopen } from './kept-reply-reopen';

const at = (id: string, day: number) => message(id, 'inbox', `2026-01-0${day}T09:00:00Z`);

beforeEach(() => {
  localStorage.clear();
  reloadKeptRepliesForTests();
});

describe('a conversation that opens again', () => {
  it('shows the reply kept for one of its messages, found after a read-state rename, in the mode it was written in', async () => {
    keepReply({ mailboxId: 'mb1', key: 'm2', mode: 'replyall', to: [], typedSubject: '', body: '<p>Half written</p>', attachments: [] });
    const view = reactive({
      viewingThreadMessages: [] as MailMessage[],
      replyingToMsgId: null as string | null,
      replyToMessage: vi.fn((target: MailMessage) => (view.replyingToMsgId = target._id)),
    });
    const switchMode = vi.fn();
    useKeptReplyReopen(view, () => 'mb1', switchMode);
    // Another mailbox's conversation: nothing opens.
    view.viewingThreadMessages = [at('m9', 1)];
    await nextTick();
    expect(view.replyToMessage).not.toHaveBeenCalled();

    view.viewingThreadMessages = [at('m1:2,S', 1), at('m2:2,S', 2), at('m3:2,', 3)];
    await nextTick();
    expect(switchMode).toHaveBeenCalledWith('replyall');
    expect(view.replyingToMsgId).toBe('m2:2,S');
  });

  it('is not kept away by a reply left behind under an id the conversation no longer has', async () => {
    keepReply({ mailboxId: 'mb1', key: 'm2', mode: 'reply', to: [], typedSubject: '', body: '<p>Kept</p>', attachments: [] });
    const view = reactive({ viewingThreadMessages: [] as MailMessage[], replyingToMsgId: 'm2:2,' as string | null, replyToMessage: vi.fn() });
    useKeptReplyReopen(view, () => 'mb1', vi.fn());
    view.viewingThreadMessages = [at('m1', 1), at('m2:2,S', 2)];
    await nextTick();
    expect(view.replyToMessage).toHaveBeenCalledWith(expect.objectContaining({ _id: 'm2:2,S' }));
  });

  it('leaves a reply the user opened meanwhile alone', async () => {
    keepReply({ mailboxId: 'mb1', key: 'm2', mode: 'reply', to: [], typedSubject: '', body: '<p>Kept</p>', attachments: [] });
    const view = reactive({ viewingThreadMessages: [] as MailMessage[], replyingToMsgId: 'm1' as string | null, replyToMessage: vi.fn() });
    useKeptReplyReopen(view, () => 'mb1', vi.fn());
    view.viewingThreadMessages = [at('m1', 1), at('m2', 2)];
    await nextTick();
    expect(view.replyToMessage).not.toHaveBeenCalled();
  });

  it.each([
    ['known not sent: it opens', () => noteReplySendOver('mb1', 'm2'), 'm2'],
    ['found sent: it stays shut', () => (noteReplySendOver('mb1', 'm2'), dropReply('mb1', 'm2')), null],
  ])('keeps a reply shut while its send is out or looked up; %s', async (_name, outcome, opened) => {
    keepReply({ mailboxId: 'mb1', key: 'm2', mode: 'reply', to: [], typedSubject: '', body: '<p>Sending</p>', attachments: [] });
    noteReplySending('mb1', 'm2', '<id@velmora.test>');
    const view = reactive({
      viewingThreadMessages: [] as MailMessage[],
      replyingToMsgId: null as string | null,
      replyToMessage: vi.fn((target: MailMessage) => (view.replyingToMsgId = target._id)),
    });
    useKeptReplyReopen(view, () => 'mb1', vi.fn());
    view.viewingThreadMessages = [at('m1', 1), at('m2', 2)];
    await nextTick();
    expect(view.replyingToMsgId).toBeNull();

    outcome();
    await nextTick();
    expect(view.replyingToMsgId).toBe(opened);
  });
});
