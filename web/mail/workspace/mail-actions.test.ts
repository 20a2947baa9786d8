import { i18n } from '@/i18n';
import { ApiError } from '@/api/errors';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reactive } from 'vue';
import type { MailMessage } from '@/data/offline';
import { message } from '@/data/offline/test-fixture';
import { createLayoutState } from './layout-state';
import { buildFolderLists, toServiceFolder } from './folders';
import { nextStarValue } from '@/mail/list/triage';
import { rowStarValue } from '@/mail/list/message-list/list-rows';
import { createRenameCarrier } from './message-renames';
import { useMailActions, type ActionServices, type ActionStore } from './mail-actions';
import { restoreFolderOf } from './actions/restore-target';
import type { WorkspaceHandle } from './workspace-handle';

const ME = 'me@example.com';
const SLUG_OF: Record<string, string> = { INBOX: 'inbox', Sent: 'sent', Drafts: 'drafts', Junk: 'spam', Trash: 'trash', Archive: 'archive', 'Client Work': 'client-work' };
const SERVICE_OF = Object.fromEntries(Object.entries(SLUG_OF).map(([name, slug]) => [slug, name]));

/**
 * A small mail service in memory: folders by service name, requests that fail for chosen ids
 * (or hang until released), and every call recorded.
 */
function fakeService(seed: Record<string, MailMessage[]>) {
  const folders = new Map<string, MailMessage[]>(Object.entries(seed).map(([name, list]) => [name, list.map((entry) => ({ ...entry }))]));
  for (const name of Object.keys(SLUG_OF)) if (!folders.has(name)) folders.set(name, []);
  const failing = new Set<string>();
  /** Carried out, but the answer never came back. */
  const unanswered = new Set<string>();
  const gates: (() => void)[] = [];
  let gated = false;
  const calls: string[] = [];
  const take = (id: string, from: string) => {
    const list = folders.get(from) ?? [];
    const index = list.findIndex((entry) => entry._id === id);
    if (index === -1) throw new Error(`Message not found in ${from}`);
    return list.splice(index, 1)[0];
  };
  async function gate(id: string): Promise<void> {
    if (gated) await new Promise<void>((resolve) => gates.push(resolve));
    if (failing.has(id)) throw new Error(`Service refused ${id}`);
  }
  function answer(id: string): void {
    if (!unanswered.has(id)) return;
    const lost = new ApiError('Network error or server unavailable');
    lost.outcome = 'unknown';
    throw lost;
  }
  const api = {
    moveMessage: vi.fn(async (_mbx: string, id: string, folder: string, source?: string) => {
      calls.push(`move ${id} ${source}->${folder}`);
      await gate(id);
      const moved = take(id, source ?? 'INBOX');
      folders.get(folder)!.push({ ...moved, folder: SLUG_OF[folder] });
      answer(id);
    }),
    deleteMessage: vi.fn(async (_mbx: string, id: string, folder?: string) => {
      calls.push(`delete ${id} ${folder}`);
      await gate(id);
      const gone = take(id, folder ?? 'INBOX');
      if (folder !== 'Trash' && folder !== 'Junk') folders.get('Trash')!.push({ ...gone, folder: 'trash' });
    }),
    setReadStatus: vi.fn(async (_mbx: string, id: string, read: boolean) => {
      await gate(id);
      return read ? { newFilename: `${id}:S` } : {};
    }),
    setStarred: vi.fn(async (_mbx: string, id: string) => {
      await gate(id);
      answer(id);
    }),
    snoozeMessage: vi.fn(async (_mbx: string, id: string, _at: string, folder: string) => {
      calls.push(`snooze ${id} ${folder}`);
      await gate(id);
      take(id, SERVICE_OF[folder]);
    }),
    getMessages: vi.fn(async (_mbx: string, query: { folder: string; page: number; perPage: number }) => ({
      messages: (folders.get(query.folder) ?? []).slice(0, query.perPage).map((entry) => ({ filename: entry._id })),
    })),
    applyLabel: vi.fn(async (_mbx: string, id: string) => gate(id)),
    removeLabel: vi.fn(async (_mbx: string, id: string) => gate(id)),
  };
  return {
    api,
    folders,
    calls,
    failing,
    unanswered,
    ids: (name: string) => (folders.get(name) ?? []).map((entry) => entry._id),
    hold: () => void (gated = true),
    releaseOne: () => gates.shift()?.(),
    releaseAll: () => {
      gated = false;
      gates.splice(0).forEach((open) => open());
    },
  };
}

function setup(seed: Record<string, MailMessage[]>, options: { folder?: string; trash?: MailMessage[] } = {}) {
  const service = fakeService(seed);
  const state = createLayoutState(
    () => 'mbx',
    {},
    {
      searchMessages: vi.fn(async () => ({ messages: [] })),
      setStarred: vi.fn(async () => ({})),
      createBlock: vi.fn(async () => ({})),
      toastSuccess: vi.fn(),
      toastError: vi.fn(),
    },
    { selectFolder: vi.fn(), openEmail: vi.fn(), compose: vi.fn() },
  );
  state.updateFolders(buildFolderLists([{ name: 'INBOX', unreadCount: 5, totalCount: 9 }].map(toServiceFolder)).folders);
  state.setCustomFolders([{ name: 'Client Work', slug: 'client-work', count: 0 }]);
  const view = reactive(state) as unknown as WorkspaceHandle;
  state.activeFolder.value = options.folder ?? 'inbox';
  const removed = new Map<string, number>();
  const folderLists = new Map<string, MailMessage[]>();
  const keyOf = (folder: string) => `mbx-${folder}`;
  // As the page's folder loading does: the service's list without the ids hidden after removal.
  const loadCurrentFolder = vi.fn(async () => {
    const slug = state.activeFolder.value;
    const list = (service.folders.get(SERVICE_OF[slug]) ?? []).filter((entry) => !removed.has(entry._id)).map((entry) => ({ ...entry }));
    folderLists.set(keyOf(slug), list);
    state.setMessages(list);
  });
  const store: ActionStore = {
    folderLists,
    keyOf,
    markRemoved: (ids) => ids.forEach((id) => removed.set(id, Date.now())),
    forgetRemoved: (id) => void removed.delete(id),
    loadCurrentFolder,
  };
  const services: ActionServices = {
    ...service.api,
    mailboxId: () => 'mbx',
    accountEmail: () => ME,
    setInboxUnread: vi.fn(),
    refresh: vi.fn(),
    confirm: vi.fn(async () => true),
    toastSuccess: vi.fn(),
    toastError: vi.fn(),
    toastWarning: vi.fn(),
    toastSuccessWithAction: vi.fn(),
    t: (key, params) => i18n.global.t(key, params ?? {}),
    locale: () => 'en-US',
    renames: createRenameCarrier({ folderLists, layout: () => view, loadingBodyIds: () => undefined, offline: () => undefined }),
  };
  if (options.trash) folderLists.set(keyOf('trash'), options.trash);
  const actions = useMailActions(() => view, store, services);
  return { service, state, view, store, services, actions, removed, loadCurrentFolder, load: loadCurrentFolder };
}

const at = (minute: number) => new Date(Date.UTC(2026, 2, 1, 9, minute)).toISOString();
const inbox = (id: string, minute: number, extra: Partial<MailMessage> = {}) => message(id, 'inbox', at(minute), extra);
const shown = (state: ReturnType<typeof setup>['state']) => state.threadedMessages.value.map((row) => row.latest._id);

beforeEach(() => vi.useFakeTimers({ now: new Date('2026-03-10T12:00:00Z') }));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('bulk actions on the selection', () => {
  it.each([
    { action: 'delete', folder: 'inbox', to: 'Trash', title: 'Deleted', refresh: false },
    { action: 'archive', folder: 'inbox', to: 'Archive', title: 'Archived', refresh: false },
    { action: 'spam', folder: 'inbox', to: 'Junk', title: 'Marked as spam', refresh: true },
    { action: 'not-spam', folder: 'spam', to: 'INBOX', title: 'Moved to Inbox', refresh: true },
    { action: 'archive', folder: 'client-work', to: 'Archive', title: 'Archived', refresh: false },
  ])('$action from $folder moves every selected message to $to', async ({ action, folder, to, title, refresh }) => {
    const source = SERVICE_OF[folder];
    const list = ['a', 'b', 'c', 'd'].map((id, index) => message(id, folder, at(index), { subject: `Topic ${id}` }));
    const { service, state, actions, services, load } = setup({ [source]: list }, { folder });
    await load();
    state.setSelection(['a', 'c', 'd']);
    await actions.runBulkAction(action);
    expect(service.ids(to)).toEqual(['a', 'c', 'd']);
    expect(service.ids(source)).toEqual(['b']);
    // Custom folders are named to the service by their own name.
    expect(service.calls[0]).toMatch(new RegExp(`${source}`));
    expect(shown(state)).toEqual(['b']);
    expect(state.selectedMessages.value).toEqual([]);
    expect(services.toastSuccess).toHaveBeenCalledWith(title, '3 emails');
    expect(vi.mocked(services.refresh).mock.calls.length).toBe(refresh ? 1 : 0);
    expect(actions.bulkProgress.value).toBeNull();
  });

  it('archives whole conversations: every inbox message of the rows, and leaves their Sent replies in Sent', async () => {
    const thread = (n: number) => [
      inbox(`t${n}-1`, n * 10, { subject: `Plan ${n}`, fromAddress: 'ann@example.com', toAddresses: [ME] }),
      inbox(`t${n}-3`, n * 10 + 2, { subject: `Re: Plan ${n}`, fromAddress: 'ann@example.com', toAddresses: [ME] }),
    ];
    const reply = (n: number) => message(`t${n}-2`, 'sent', at(n * 10 + 1), { subject: `Re: Plan ${n}`, fromAddress: ME, toAddresses: ['ann@example.com'] });
    const { service, state, actions, services, load } = setup({ INBOX: [...thread(1), ...thread(2), ...thread(3), inbox('other', 50)], Sent: [reply(1), reply(2)] });
    await load();
    state.setCompanionMessages(service.folders.get('Sent')!);
    const rows = state.threadedMessages.value.filter((row) => row.latest._id !== 'other');
    const ids = rows.flatMap((row) => row.messages.map((entry) => entry._id));
    expect(ids).toContain('t1-2');
    state.setSelection(rows.map((row) => row.latest._id));
    await actions.runBulkAction('archive', ids);
    expect(service.ids('Archive').sort()).toEqual(['t1-1', 't1-3', 't2-1', 't2-3', 't3-1', 't3-3']);
    expect(service.ids('INBOX')).toEqual(['other']);
    expect(service.ids('Sent')).toEqual(['t1-2', 't2-2']);
    expect(shown(state)).toEqual(['other']);
    expect(services.toastSuccess).toHaveBeenCalledWith('Archived', '6 emails');
    expect(services.toastError).not.toHaveBeenCalled();
  });

  it.each([
    {
      name: 'delete of 3 where the second fails',
      action: 'delete',
      failing: ['b'],
      toast: ['Deleted 2 of 3', "1 couldn't be deleted — please try again"],
      after: ['b', 'd'],
    },
    {
      name: 'spam of 2 where both fail',
      action: 'spam',
      failing: ['a', 'b'],
      toast: ["Couldn't mark as spam", 'Service refused a'],
      after: ['a', 'b', 'c', 'd'],
    },
  ])('$name: one error toast, and the failed messages come back with the reload', async ({ action, failing, toast, after }) => {
    const { service, state, actions, services, load, removed } = setup({ INBOX: ['a', 'b', 'c', 'd'].map((id, index) => inbox(id, index)) });
    await load();
    failing.forEach((id) => service.failing.add(id));
    const selection = action === 'delete' ? ['a', 'b', 'c'] : ['a', 'b'];
    state.setSelection(selection);
    await actions.runBulkAction(action);
    expect(services.toastError).toHaveBeenCalledWith(...toast);
    expect(services.toastSuccess).not.toHaveBeenCalled();
    expect(shown(state).sort()).toEqual(after);
    // Nothing is lost: what the service refused is still where it was.
    expect(service.ids('INBOX').sort()).toEqual(after);
    expect([...removed.keys()].sort()).toEqual(selection.filter((id) => !failing.includes(id)));
  });

  it('reports progress one message at a time and hides the rows from reloads while it runs', async () => {
    const { service, state, actions, load } = setup({ INBOX: ['a', 'b', 'c', 'd'].map((id, index) => inbox(id, index)) });
    await load();
    service.hold();
    state.setSelection(['a', 'b', 'c']);
    const running = actions.runBulkAction('archive');
    expect(actions.bulkProgress.value).toEqual({ action: 'archive', current: 0, total: 3 });
    expect(shown(state)).toEqual(['d']);
    const seen: (number | undefined)[] = [];
    for (let step = 0; step < 3; step += 1) {
      // A poll in the middle lists the messages not yet moved; they stay hidden.
      await load();
      expect(shown(state)).toEqual(['d']);
      service.releaseOne();
      await vi.waitFor(() => expect(actions.bulkProgress.value?.current ?? 3).toBe(step + 1));
      seen.push(actions.bulkProgress.value?.current);
    }
    await running;
    expect(seen.slice(0, 2)).toEqual([1, 2]);
    expect(actions.bulkProgress.value).toBeNull();
  });

  it('restores each message to where it belongs: Sent for mail the mailbox only sent', async () => {
    const trash = [
      message('mine', 'trash', at(1), { fromAddress: ME, toAddresses: ['bob@example.com'] }),
      message('named', 'trash', at(2), { fromAddress: ME, toAddresses: [`"Me" <${ME.toUpperCase()}>`] }),
      message('theirs', 'trash', at(3), { fromAddress: 'bob@example.com', toAddresses: [ME] }),
    ];
    const { service, state, actions, services, load } = setup({ Trash: trash }, { folder: 'trash' });
    await load();
    state.setSelection(['mine', 'named', 'theirs']);
    await actions.runBulkAction('restore');
    expect(service.ids('Sent')).toEqual(['mine']);
    expect(service.ids('INBOX')).toEqual(['named', 'theirs']);
    expect(services.toastSuccess).toHaveBeenCalledWith('Restored', '3 emails');
    expect(services.refresh).toHaveBeenCalledTimes(1);
  });

  it('marks read and unread, follows renamed messages and keeps the inbox count', async () => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('a', 1), inbox('b', 2, { isRead: true }), inbox('c', 3)] });
    await load();
    service.failing.add('c');
    state.setSelection(['a', 'b', 'c']);
    await actions.runBulkAction('read');
    // Only "a" turned read at the service; "b" was read already, "c" failed.
    expect(state.folders.value.find((folder) => folder.slug === 'inbox')?.unread).toBe(4);
    expect(services.setInboxUnread).toHaveBeenCalledWith(ME, 4);
    expect(state.messages.value.map((entry) => [entry._id, entry.isRead])).toEqual([['a:S', true], ['b:S', true], ['c', false]]);
    // One of three refused: no success, the count of what the service took.
    expect(services.toastSuccess).not.toHaveBeenCalled();
    expect(services.toastError).toHaveBeenCalledWith('Marked 2 of 3 as read', "1 couldn't be marked as read — please try again");
    state.setSelection(['a:S']);
    await actions.runBulkAction('unread');
    expect(state.folders.value.find((folder) => folder.slug === 'inbox')?.unread).toBe(5);
    expect(services.toastSuccess).toHaveBeenCalledWith('Marked as unread', '1 email');
  });

  it('says a read change failed, with the service\'s reason, when every request was refused', async () => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('a', 1), inbox('b', 2)] });
    await load();
    service.failing.add('a').add('b');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    state.setSelection(['a', 'b']);
    await actions.runBulkAction('read');
    expect(services.toastSuccess).not.toHaveBeenCalled();
    expect(services.toastError).toHaveBeenCalledWith("Couldn't mark as read", 'Service refused a');
    expect(state.messages.value.map((entry) => entry.isRead)).toEqual([false, false]);
    expect(state.folders.value.find((folder) => folder.slug === 'inbox')?.unread).toBe(5);
  });
});

describe('quick actions on one row', () => {
  it.each([
    { action: 'delete', folder: 'inbox', to: 'Trash', undo: true, title: 'Deleted' },
    { action: 'delete', folder: 'trash', to: null, undo: false, title: 'Deleted' },
    { action: 'archive', folder: 'inbox', to: 'Archive', undo: true, title: 'Archived' },
    { action: 'unarchive', folder: 'archive', to: 'INBOX', undo: true, title: 'Moved to Inbox' },
    { action: 'spam', folder: 'client-work', to: 'Junk', undo: true, title: 'Marked as spam' },
  ])('$action in $folder', async ({ action, folder, to, undo, title }) => {
    const source = SERVICE_OF[folder];
    const { service, state, actions, services, load } = setup({ [source]: [message('x', folder, at(1)), message('y', folder, at(2))] }, { folder });
    await load();
    await actions.runQuickAction(action, 'x', ['x']);
    expect(shown(state)).toEqual(['y']);
    if (to) expect(service.ids(to)).toEqual(['x']);
    else expect([...service.folders.values()].flat().map((entry) => entry._id)).toEqual(['y']);
    if (!undo) {
      expect(services.toastSuccess).toHaveBeenCalledWith(title);
      expect(services.toastSuccessWithAction).not.toHaveBeenCalled();
      return;
    }
    const [shownTitle, undoAction] = vi.mocked(services.toastSuccessWithAction).mock.calls[0];
    expect([shownTitle, undoAction.label]).toEqual([title, 'Undo']);
    await undoAction.onClick();
    expect(service.ids(source)).toEqual(['y', 'x']);
    expect(service.calls.at(-1)).toBe(`move x ${to}->${source}`);
    expect(shown(state).sort()).toEqual(['x', 'y']);
  });

  it.each([
    { action: 'archive', error: ["Couldn't archive", 'Service refused x'] },
    { action: 'delete', error: ["Couldn't delete", 'Service refused x'] },
    { action: 'spam', error: ["Couldn't mark as spam", 'Service refused x'] },
    { action: 'read', error: ["Couldn't mark as read", 'Service refused x'] },
  ])('a refused $action keeps the row and says why', async ({ action, error }) => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('x', 1)] });
    await load();
    service.failing.add('x');
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    await actions.runQuickAction(action, 'x', ['x']);
    expect(shown(state)).toEqual(['x']);
    expect(log).toHaveBeenCalledWith(`Quick action ${action} failed:`, 'x', expect.any(Error));
    expect(services.toastSuccessWithAction).not.toHaveBeenCalled();
    expect(services.toastSuccess).not.toHaveBeenCalled();
    expect(services.toastError).toHaveBeenCalledWith(...error);
  });

  it('a conversation row of which one message was refused moves the rest and counts them', async () => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('a', 1, { subject: 'Plan' }), inbox('b', 2, { subject: 'Re: Plan' })] });
    await load();
    service.failing.add('b');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await actions.runQuickAction('archive', 'b', ['a', 'b']);
    expect(service.ids('Archive')).toEqual(['a']);
    expect(state.messages.value.map((entry) => entry._id)).toEqual(['b']);
    expect(services.toastError).toHaveBeenCalledWith('Archived 1 of 2', "1 couldn't be archived — please try again");
  });

  it('an undo that fails stops with an error toast', async () => {
    const { service, actions, services, load } = setup({ INBOX: [inbox('x', 1), inbox('y', 2)] });
    await load();
    await actions.runQuickAction('archive', 'x', ['x', 'y']);
    service.failing.add('x');
    await vi.mocked(services.toastSuccessWithAction).mock.calls[0][1].onClick();
    expect(services.toastError).toHaveBeenCalledWith('Undo failed', 'Service refused x');
    expect(service.ids('Archive')).toEqual(['x', 'y']);
  });
});

describe('undo of a restore that went to two folders', () => {
  it('stops at the first failure: the second folder\'s messages stay where they went', async () => {
    const sentByMe = message('s', 'trash', at(1), { fromAddress: ME, toAddresses: ['ann@example.com'] });
    const toMe = message('r', 'trash', at(2), { fromAddress: 'ann@example.com', toAddresses: [ME] });
    const { service, actions, services, load } = setup({ Trash: [sentByMe, toMe] }, { folder: 'trash', trash: [sentByMe, toMe] });
    await load();
    await actions.runQuickAction('restore', 's', ['s', 'r']);
    expect([service.ids('Sent'), service.ids('INBOX')]).toEqual([['s'], ['r']]);
    service.failing.add('s');
    vi.mocked(services.refresh).mockClear();
    await vi.mocked(services.toastSuccessWithAction).mock.calls[0][1].onClick();
    expect(services.toastError).toHaveBeenCalledTimes(1);
    expect(services.toastError).toHaveBeenCalledWith('Undo failed', 'Service refused s');
    expect(service.calls.filter((call) => call.startsWith('move r'))).toEqual(['move r Trash->INBOX']);
    expect([service.ids('Sent'), service.ids('INBOX'), service.ids('Trash')]).toEqual([['s'], ['r'], []]);
    expect(services.refresh).not.toHaveBeenCalled();
  });
});

describe('moves to a folder', () => {
  it.each([
    { target: 'client-work', serviceName: 'Client Work', toast: ['Moved to Client Work', '2 conversations'] },
    { target: 'archive', serviceName: 'Archive', toast: ['Moved to Archive', '2 conversations'] },
  ])('a drop on $target names the folder $serviceName', async ({ target, serviceName, toast }) => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('a', 1), inbox('b', 2), inbox('c', 3)] });
    await load();
    await actions.moveMessagesTo(target, ['a', 'c']);
    expect(service.ids(serviceName)).toEqual(['a', 'c']);
    expect(shown(state)).toEqual(['b']);
    expect(services.toastSuccess).toHaveBeenCalledWith(...toast);
    expect(services.refresh).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'onto the folder they are in', target: 'inbox', ids: ['a'] },
    { name: 'onto a folder that does not exist', target: 'nowhere', ids: ['a'] },
    { name: 'with no messages', target: 'archive', ids: [] },
  ])('does nothing $name', async ({ target, ids }) => {
    const { service, actions, services, load } = setup({ INBOX: [inbox('a', 1)] });
    await load();
    await actions.moveMessagesTo(target, ids);
    expect(service.calls).toEqual([]);
    expect(services.refresh).not.toHaveBeenCalled();
  });

  it('reports a partial move', async () => {
    const { service, actions, services, load } = setup({ INBOX: [inbox('a', 1), inbox('b', 2)] });
    await load();
    service.failing.add('b');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await actions.moveMessagesTo('archive', ['a', 'b']);
    expect(services.toastError).toHaveBeenCalledWith('Moved 1 of 2', "1 couldn't be moved — please try again");
  });
});

describe('emptying trash and spam', () => {
  it('deletes the first 1000 of a spam folder of 1500', async () => {
    const spam = Array.from({ length: 1500 }, (_, index) => message(`s${index}`, 'spam', at(index % 60)));
    const { service, actions, services, load } = setup({ Junk: spam }, { folder: 'spam' });
    await load();
    service.hold();
    const emptying = actions.emptyFolder('spam');
    await vi.waitFor(() => expect(actions.bulkProgress.value).toEqual({ action: 'empty', current: 0, total: 1000 }));
    service.releaseAll();
    await emptying;
    expect(services.confirm).toHaveBeenCalledWith(expect.objectContaining({ title: 'Empty Spam?', confirmText: 'Empty Spam', cancelText: 'Cancel' }));
    expect(service.ids('Junk')).toHaveLength(500);
    expect(services.toastSuccess).toHaveBeenCalledWith('Spam emptied', '1000 emails permanently deleted');
    expect(actions.bulkProgress.value).toBeNull();
  });

  it.each([
    { name: 'a refusal', answer: false, seed: [message('t', 'trash', at(1))], calls: 0, toast: null },
    { name: 'an empty trash', answer: true, seed: [], calls: 0, toast: ['Trash emptied', '0 emails'] },
  ])('stops at $name', async ({ answer, seed, calls, toast }) => {
    const { service, actions, services, load } = setup({ Trash: seed }, { folder: 'trash' });
    await load();
    vi.mocked(services.confirm).mockResolvedValue(answer);
    await actions.emptyFolder('trash');
    expect(service.api.deleteMessage).toHaveBeenCalledTimes(calls);
    if (toast) expect(services.toastSuccess).toHaveBeenCalledWith(...toast);
    else expect(services.toastSuccess).not.toHaveBeenCalled();
  });
});

describe('stars on a conversation row', () => {
  it('cycles through three variants and back to unstarred, every message of the row following', async () => {
    const row = [inbox('old', 1, { subject: 'Plan', isStarred: true }), inbox('new', 2, { subject: 'Re: Plan' })];
    const { service, state, actions, load } = setup({ INBOX: row });
    await load();
    const inUse = ['yellow-star', 'red-star', 'blue-star'];
    const shownValue = () => rowStarValue(state.threadedMessages.value[0]);
    const seen: (string | null)[] = [shownValue()];
    for (let click = 0; click < 4; click += 1) {
      await actions.setStarVariant(['new', 'old'], nextStarValue(shownValue(), inUse));
      seen.push(shownValue());
    }
    // The older message's star shows on the row; the cycle steps on from it and ends unstarred.
    expect(seen).toEqual(['yellow-star', 'red-star', 'blue-star', null, 'yellow-star']);
    expect((service.api.setStarred.mock.calls as unknown as [string, string, boolean][]).map((call) => `${call[1]} ${call[2]}`)).toEqual([
      'new true',
      'new false',
      'old false',
      'new true',
      'old true',
    ]);
  });

  it('puts a message back as it was when the service refuses its star', async () => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('a', 1, { subject: 'Plan' }), inbox('b', 2, { subject: 'Re: Plan' })] });
    await load();
    service.failing.add('a');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await actions.setStarVariant(['b', 'a'], 'red-star');
    expect(state.messages.value.map((entry) => [entry._id, entry.isStarred, entry.starVariant])).toEqual([
      ['a', false, undefined],
      ['b', true, 'red-star'],
    ]);
    expect(services.toastError).toHaveBeenCalledWith(i18n.global.t('mailActions.starFailed'), 'Service refused a');
  });
});

describe('permanent deletes ask first', () => {
  it.each([
    { name: 'bulk delete of 2 in Trash', folder: 'trash', run: 'bulk', body: i18n.global.t('confirm.permanentDeleteManyBody', { count: 2 }) },
    { name: 'bulk delete of 1 in Spam', folder: 'spam', run: 'bulk-one', body: i18n.global.t('confirm.permanentDeleteBody') },
    { name: 'quick delete in Trash', folder: 'trash', run: 'quick', body: i18n.global.t('confirm.permanentDeleteBody') },
    { name: 'bulk delete in the inbox', folder: 'inbox', run: 'bulk', body: null },
    { name: 'quick delete in the inbox', folder: 'inbox', run: 'quick', body: null },
  ])('$name: asks first when permanent, and a refusal deletes nothing', async ({ folder, run, body }) => {
    const source = SERVICE_OF[folder];
    const { service, state, actions, services, load } = setup({ [source]: [message('a', folder, at(1)), message('b', folder, at(2))] }, { folder });
    await load();
    vi.mocked(services.confirm).mockResolvedValue(false);
    state.setSelection(run === 'bulk-one' ? ['a'] : ['a', 'b']);
    if (run === 'quick') await actions.runQuickAction('delete', 'a');
    else await actions.runBulkAction('delete');
    if (body === null) {
      expect(services.confirm).not.toHaveBeenCalled();
      expect(service.api.deleteMessage).toHaveBeenCalled();
      return;
    }
    expect(services.confirm).toHaveBeenCalledWith(expect.objectContaining({ type: 'danger', title: i18n.global.t('confirm.permanentDeleteTitle'), message: body }));
    expect(service.api.deleteMessage).not.toHaveBeenCalled();
    expect(shown(state)).toEqual(['b', 'a']);
  });
});

describe('emptying a folder reports what the service deleted', () => {
  it.each([
    { name: 'one of three refused', failing: ['t2'], title: i18n.global.t('toasts.emptyPartial', { folder: 'Trash', done: 2, total: 3 }), body: i18n.global.t('toasts.emptyFailedCount', { failed: 1 }), left: ['t2'] },
    { name: 'all refused', failing: ['t1', 't2', 't3'], title: i18n.global.t('toasts.emptyFailed', { folder: 'Trash' }), body: 'Service refused t1', left: ['t1', 't2', 't3'] },
  ])('$name: an error toast, and the refused ones show again', async ({ failing, title, body, left }) => {
    const { service, state, actions, services, load } = setup({ Trash: ['t1', 't2', 't3'].map((id, index) => message(id, 'trash', at(index))) }, { folder: 'trash' });
    await load();
    for (const id of failing) service.failing.add(id);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await actions.emptyFolder('trash');
    expect(services.toastSuccess).not.toHaveBeenCalled();
    expect(services.toastError).toHaveBeenCalledWith(title, body);
    expect(shown(state).sort()).toEqual(left);
  });
});

describe('snooze from the list', () => {
  it('snoozes every message of the row under the folder slug and says when they return', async () => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('a', 1), inbox('b', 2), inbox('c', 3)] });
    await load();
    await actions.snoozeFromList('b', '2026-03-12T08:30:00.000Z', ['b', 'a']);
    expect(service.calls).toEqual(['snooze b inbox', 'snooze a inbox']);
    expect(service.api.snoozeMessage.mock.calls[0][2]).toBe('2026-03-12T08:30:00.000Z');
    expect(shown(state)).toEqual(['c']);
    expect(services.toastSuccess).toHaveBeenCalledWith('Snoozed', expect.stringContaining('Mar 12'));
    expect(services.refresh).toHaveBeenCalledTimes(1);
  });

  it.each([
    { name: 'no time ("someday")', at: null, fail: false, error: null },
    { name: 'a refused request', at: '2026-03-12T08:30:00Z', fail: true, error: ['Snooze failed', 'Service refused a'] },
  ])('leaves the row for $name', async ({ at: when, fail, error }) => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('a', 1)] });
    await load();
    if (fail) service.failing.add('a');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await actions.snoozeFromList('a', when, ['a']);
    expect(shown(state)).toEqual(['a']);
    if (error) expect(services.toastError).toHaveBeenCalledWith(...error);
    else expect(service.api.snoozeMessage).not.toHaveBeenCalled();
  });
});

describe('labels from the list', () => {
  it('says nothing when the service took them, and why when it refused one', async () => {
    const { service, actions, services, load } = setup({ INBOX: [inbox('a', 1), inbox('b', 2)] });
    await load();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await actions.applyLabels('a', ['work'], ['a', 'b']);
    expect(services.toastError).not.toHaveBeenCalled();
    service.failing.add('b');
    await actions.applyLabels('a', ['work'], ['a', 'b']);
    expect(services.toastError).toHaveBeenCalledWith('Labelled 1 of 2', "1 couldn't be labelled — please try again");
    service.failing.add('a');
    await actions.removeLabels('a', ['work'], ['a', 'b']);
    expect(services.toastError).toHaveBeenLastCalledWith("Couldn't remove the label", 'Service refused a');
  });
});

describe('the reader on the open conversation', () => {
  it.each([
    { folder: 'inbox', confirm: false, toast: 'Moved to Trash', left: { INBOX: [], Trash: ['a', 'b'] } },
    { folder: 'trash', confirm: true, toast: 'Permanently deleted', left: { Trash: [] } },
  ])('delete in $folder', async ({ folder, confirm, toast, left }) => {
    const source = SERVICE_OF[folder];
    const { service, state, actions, services, load } = setup({ [source]: [message('a', folder, at(1), { subject: 'Plan' }), message('b', folder, at(2), { subject: 'Re: Plan' })] }, { folder });
    await load();
    state.openEmail('b');
    await actions.deleteOpenThread();
    expect(vi.mocked(services.confirm).mock.calls.length).toBe(confirm ? 1 : 0);
    for (const [name, ids] of Object.entries(left)) expect(service.ids(name)).toEqual(ids);
    expect(state.viewingThread.value).toBeNull();
    expect(services.toastSuccess).toHaveBeenCalledWith(toast);
  });

  it.each([
    { name: 'delete', run: 'deleteOpenThread', error: "Couldn't delete" },
    { name: 'archive', run: 'archiveOpenThread', error: "Couldn't archive" },
    { name: 'spam', run: 'spamOpenThread', error: "Couldn't mark as spam" },
  ] as const)('a refused $name leaves the conversation open and in the list, and says why', async ({ run, error }) => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('a', 1, { subject: 'Plan' }), inbox('b', 2, { subject: 'Re: Plan' })] });
    await load();
    service.failing.add('a').add('b');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    state.openEmail('b');
    await actions[run]();
    expect(service.ids('INBOX')).toEqual(['a', 'b']);
    expect(shown(state)).toEqual(['b']);
    expect(state.viewingThread.value).not.toBeNull();
    expect(services.toastSuccess).not.toHaveBeenCalled();
    expect(services.toastError).toHaveBeenCalledWith(error, 'Service refused a');
  });

  it('a restore of which part was refused counts what came back and keeps the rest in view', async () => {
    const { service, state, actions, services, load } = setup({ Trash: [message('a', 'trash', at(1), { subject: 'Plan' }), message('b', 'trash', at(2), { subject: 'Re: Plan' })] }, { folder: 'trash' });
    await load();
    service.failing.add('b');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    state.openEmail('a');
    await actions.restoreOpenThread();
    expect(service.ids('INBOX')).toEqual(['a']);
    expect(state.messages.value.map((entry) => entry._id)).toEqual(['b']);
    expect(state.viewingThread.value).not.toBeNull();
    expect(services.toastError).toHaveBeenCalledWith('Restored 1 of 2', "1 couldn't be restored — please try again");
  });

  it('archives the open conversation', async () => {
    const { service, state, actions, services, load } = setup({ INBOX: [inbox('a', 1, { subject: 'Plan' }), inbox('b', 2, { subject: 'Re: Plan' }), inbox('c', 3)] });
    await load();
    state.openEmail('a');
    await actions.archiveOpenThread();
    expect(service.ids('Archive')).toEqual(['a', 'b']);
    expect(shown(state)).toEqual(['c']);
    expect(services.toastSuccess).toHaveBeenCalledWith('Archived');
  });

  it('puts the star back and says so when saving it fails', async () => {
    const { service, state, store, actions, services, load } = setup({ INBOX: [inbox('a', 1)] });
    await load();
    service.failing.add('a');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    state.openEmail('a');
    const open = state.viewingThreadMessages.value[0];
    open.isStarred = true;
    await actions.toggleStarFromReader(open);
    expect(open.isStarred).toBe(false);
    expect(store.folderLists.get('mbx-inbox')?.[0].isStarred).toBe(false);
    expect(services.toastError).toHaveBeenCalledWith(i18n.global.t('mailActions.starFailed'), 'Service refused a');
  });
});

describe('where a restored message goes', () => {
  it.each([
    { name: 'sent by the mailbox to someone else', from: ME, to: ['bob@example.com'], target: 'Sent' },
    { name: 'addressed to the mailbox after a name', from: ME, to: [`Me <${ME}>`], target: 'INBOX' },
    { name: 'received', from: 'bob@example.com', to: ['carol@example.com'], target: 'INBOX' },
    { name: 'sent with the mailbox in Cc', from: ` ${ME.toUpperCase()} `, to: ['bob@example.com'], cc: [ME], target: 'INBOX' },
  ])('$name → $target', ({ from, to, cc, target }) => {
    expect(restoreFolderOf({ ...message('m', 'trash', at(1), { fromAddress: from, toAddresses: to }), ccAddresses: cc }, ME)).toBe(target);
  });

  it('an unknown message goes to the inbox', () => {
    expect(restoreFolderOf(undefined, ME)).toBe('INBOX');
  });
});

describe('a change whose answer has not come', () => {
  const thread = () => ({ INBOX: [inbox('a', 1, { subject: 'Plan' }), inbox('b', 2, { subject: 'Re: Plan' }), inbox('c', 3)] });
  type Setup = ReturnType<typeof setup>;

  it.each([
    { name: 'the reader\'s archive', press: ({ state, actions }: Setup) => (state.openEmail('a'), actions.archiveOpenThread()) },
    { name: 'a row\'s archive', press: ({ actions }: Setup) => actions.runQuickAction('archive', 'b', ['a', 'b']) },
    { name: 'the selection\'s archive', press: ({ actions }: Setup) => actions.runBulkAction('archive', ['a', 'b']) },
    // The star's second press is the next step of its cycle: it would unstar what the first starred.
    { name: 'a row\'s star', press: ({ actions }: Setup, again = false) => actions.setStarVariant(['a', 'b'], again ? null : 'yellow-star') },
  ])('$name pressed twice sends each request once', async ({ press }) => {
    const context = setup(thread());
    await context.load();
    context.service.hold();
    const first = press(context);
    await vi.waitFor(() => expect(context.service.api.moveMessage.mock.calls.length + context.service.api.setStarred.mock.calls.length).toBe(1));
    await press(context, true);
    context.service.releaseAll();
    await first;
    const sent = [...context.service.api.moveMessage.mock.calls, ...context.service.api.setStarred.mock.calls].map((call) => call[1]);
    expect(sent).toEqual(['a', 'b']);
  });

  it('marks the messages pending until the last answer is in', async () => {
    const { isPending, messageKey } = await import('@/mail/pending');
    const context = setup(thread());
    await context.load();
    context.service.hold();
    context.state.openEmail('a');
    const archiving = context.actions.archiveOpenThread();
    await vi.waitFor(() => expect(context.service.api.moveMessage).toHaveBeenCalledTimes(1));
    expect(['a', 'b', 'c'].map((id) => isPending(messageKey(id)))).toEqual([true, true, false]);
    context.service.releaseAll();
    await archiving;
    expect(['a', 'b'].map((id) => isPending(messageKey(id)))).toEqual([false, false]);
  });

  it.each([
    { name: 'the reader\'s archive', press: ({ state, actions }: Setup) => (state.openEmail('a'), actions.archiveOpenThread()) },
    { name: 'a row\'s archive', press: ({ actions }: Setup) => actions.runQuickAction('archive', 'b', ['a', 'b']) },
    { name: 'a row\'s star', press: ({ actions }: Setup) => actions.setStarVariant(['a'], 'yellow-star') },
  ])('$name whose answer was lost claims neither success nor failure', async ({ press }) => {
    const context = setup(thread());
    await context.load();
    context.service.unanswered.add('a');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await press(context);
    expect(context.services.toastSuccess).not.toHaveBeenCalled();
    expect(context.services.toastSuccessWithAction).not.toHaveBeenCalled();
    expect(context.services.toastError).not.toHaveBeenCalled();
    expect(context.services.toastWarning).toHaveBeenCalledWith('No answer from the mail service', expect.stringContaining('may have made the change'));
  });
});
