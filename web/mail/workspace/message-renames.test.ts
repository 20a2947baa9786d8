import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { reactive, ref } from 'vue';
import { resetOfflineStores, useOfflineStore, type MailMessage } from '@/data/offline';
import { freshMailboxId, message } from '@/data/offline/test-fixture';
import { createLayoutState } from './layout-state';
import { createRenameCarrier } from './message-renames';
import type { WorkspaceHandle } from './workspace-handle';

const at = (minute: number) => new Date(Date.UTC(2026, 2, 1, 9, minute)).toISOString();
const OLD = '1700.1.velmora:2,';
const NEW = '1700.1.velmora:2,S';

afterEach(() => {
  resetOfflineStores();
});

/** Every place the workspace holds a message id, all holding OLD, as after opening it from page 2. */
async function holders() {
  const mailboxId = freshMailboxId();
  const { state } = layoutState(mailboxId);
  const inbox = [message(OLD, 'inbox', at(1), { subject: 'Plan' }), message('other', 'inbox', at(2))];
  const starred = [message(OLD, 'inbox', at(1), { subject: 'Plan' })];
  const folderLists = new Map([
    ['mbx-inbox', inbox],
    ['mbx-starred', starred],
  ]);
  state.setCompanionMessages([message(OLD, 'inbox', at(1))]);
  // A search found it too, as its own copy of the record.
  state.searchResults.value = [message(OLD, 'inbox', at(1))];
  state.setMessages([...inbox]);
  state.openEmail(OLD);
  state.setSelection([OLD, 'other']);
  state.replyingToMsgId.value = OLD;
  const loadingBodyIds = ref(new Set([OLD]));
  const store = useOfflineStore(mailboxId);
  await store.putMessages([message(OLD, 'inbox', at(1), { isRead: false })]);
  await store.putBody(OLD, { html: '<p>Body</p>', text: 'Body' });
  await store.putAttachment({ blobId: 'b1', messageId: OLD, filename: 'a.pdf', contentType: 'application/pdf', size: 1, blob: new Blob(['x']), cachedAt: 1 });
  const view = reactive(state) as unknown as WorkspaceHandle;
  const carrier = createRenameCarrier({ folderLists, layout: () => view, loadingBodyIds: () => loadingBodyIds, offline: () => store });
  const ids = (list: readonly MailMessage[]) => list.map((entry) => entry._id);
  const read: Record<string, () => Promise<unknown>> = {
    'stored inbox list': async () => ids(folderLists.get('mbx-inbox') ?? []),
    'stored list of another folder': async () => ids(folderLists.get('mbx-starred') ?? []),
    'layout messages': async () => ids(state.messages.value),
    companions: async () => ids(state.companions.value),
    'search results': async () => ids(state.searchResults.value),
    'open conversation (viewingThread)': async () => state.viewingThread.value,
    'open conversation messages': async () => ids(state.viewingThreadMessages.value),
    'conversation rows (open highlight, j/k)': async () => state.threadedMessages.value.flatMap((row) => ids(row.messages)),
    selection: async () => state.selectedMessages.value,
    'inline reply': async () => state.replyingToMsgId.value,
    'bodies being fetched': async () => [...loadingBodyIds.value],
    'offline record': async () => (await store.getMessage(NEW))?._id ?? null,
    'offline record read state': async () => (await store.getMessage(NEW))?.isRead ?? null,
    'offline body': async () => (await store.getBody(NEW))?.text ?? null,
    'offline attachment': async () => (await store.getAttachment('b1'))?.messageId ?? null,
  };
  return { state, carrier, store, read };
}

function layoutState(mailboxId: string, query: Record<string, string> = {}) {
  const openEmail = vi.fn();
  const services = { searchMessages: vi.fn(), setStarred: vi.fn(), createBlock: vi.fn(), toastSuccess: vi.fn(), toastError: vi.fn() };
  const state = createLayoutState(() => mailboxId, query, services, { selectFolder: vi.fn(), openEmail, compose: vi.fn() });
  return { state, openEmail };
}

describe('carrying a rename by the service', () => {
  it.each([
    ['stored inbox list', [OLD, 'other'], [NEW, 'other']],
    ['stored list of another folder', [OLD], [NEW]],
    ['layout messages', [OLD, 'other'], [NEW, 'other']],
    ['companions', [OLD], [NEW]],
    ['search results', [OLD], [NEW]],
    ['open conversation (viewingThread)', OLD, NEW],
    ['open conversation messages', [OLD], [NEW]],
    ['conversation rows (open highlight, j/k)', ['other', OLD], ['other', NEW]],
    ['selection', [OLD, 'other'], [NEW, 'other']],
    ['inline reply', OLD, NEW],
    ['bodies being fetched', [OLD], [NEW]],
    ['offline record', null, NEW],
    ['offline record read state', null, true],
    ['offline body', null, 'Body'],
    ['offline attachment', OLD, NEW],
  ])('%s: %j before, %j after', async (holder, before, after) => {
    const { carrier, read } = await holders();
    expect(await read[holder]()).toEqual(before);
    carrier.carry(OLD, NEW, { isRead: true });
    await vi.waitFor(async () => expect(await read[holder]()).toEqual(after));
  });

  it('opens the message the address named under its new id once it loads', async () => {
    const { state, openEmail } = layoutState('mbx', { msg: OLD });
    const view = reactive(state) as unknown as WorkspaceHandle;
    const carrier = createRenameCarrier({ folderLists: new Map(), layout: () => view, loadingBodyIds: () => undefined, offline: () => undefined });
    carrier.carry(OLD, NEW);
    state.setMessages([message(NEW, 'inbox', at(1))]);
    expect(openEmail).toHaveBeenCalledWith(NEW);
  });

  it('lands results that were asked for under the old id on the new one', async () => {
    const { carrier, store } = await holders();
    carrier.carry(OLD, NEW, { isRead: true });
    expect(carrier.live(OLD)).toBe(NEW);
    // The body fetch that started before the rename writes late, naming the old id.
    await store.putBody(OLD, { html: '<p>Fresh</p>', text: 'Fresh' });
    await store.putAttachment({ blobId: 'b2', messageId: OLD, filename: 'b.pdf', contentType: 'application/pdf', size: 1, blob: new Blob(['y']), cachedAt: 1 });
    // A page fetched before the rename would bring the old record back beside the new one.
    await store.putMessages([message(OLD, 'inbox', at(1), { isRead: false })]);
    expect((await store.getBody(NEW))?.text).toBe('Fresh');
    expect((await store.getAttachment('b2'))?.messageId).toBe(NEW);
    expect((await store.getMessagesByFolder('inbox')).map((entry) => [entry._id, entry.isRead])).toEqual([[NEW, true]]);
  });

  it('a message renamed back by another device and listed again under its first id is live under it', async () => {
    const { carrier, state } = await holders();
    carrier.carry(OLD, NEW, { isRead: true });
    expect(carrier.live(OLD)).toBe(NEW);
    // Unread on another device: the next load lists the first id again.
    state.setMessages([message(OLD, 'inbox', at(1)), message('other', 'inbox', at(2))]);
    expect(carrier.live(OLD)).toBe(OLD);
  });

  it('follows a message read and then unread again back to its first id', async () => {
    const { carrier, store } = await holders();
    carrier.carry(OLD, NEW, { isRead: true });
    carrier.carry(NEW, OLD, { isRead: false });
    expect(carrier.live(OLD)).toBe(OLD);
    expect(carrier.live(NEW)).toBe(OLD);
    await vi.waitFor(async () => expect((await store.getMessage(OLD))?.isRead).toBe(false));
    expect((await store.getBody(OLD))?.text).toBe('Body');
  });
});
