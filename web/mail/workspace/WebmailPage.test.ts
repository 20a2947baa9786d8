import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { createMemoryHistory } from 'vue-router';

// Every service call of the page goes to this stand-in.
const api = vi.hoisted(() => ({
  getFolders: vi.fn(),
  getMessages: vi.fn(),
  getQuota: vi.fn(),
  getMailbox: vi.fn(),
  getDelegatedMailboxes: vi.fn(),
  getMessage: vi.fn(),
  getChangesSince: vi.fn(),
  listSubmissions: vi.fn(),
  getUserSettings: vi.fn(),
  setStarred: vi.fn(),
  moveMessage: vi.fn(),
  snoozeMessage: vi.fn(),
  applyLabel: vi.fn(),
  setReadStatus: vi.fn(),
}));
vi.mock('@/api', async (importOriginal) => ({ ...(await importOriginal<object>()), mailApi: api }));
const backfillStart = vi.hoisted(() => vi.fn(async (_mailboxId: string) => {}));
vi.mock('@/data/archive', async (importOriginal) => ({
  ...(await importOriginal<object>()),
  useArchiveBackfill: () => ({
    state: {},
    start: backfillStart,
    // The page's planned start runs on the page's clock, as the real one does.
    startLater: (mailboxId: string, ms: number) => {
      const timer = setTimeout(() => void backfillStart(mailboxId), ms);
      return () => clearTimeout(timer);
    },
    stop: () => {},
  }),
}));

function token(userId: string): string {
  return `h.${btoa(JSON.stringify({ userId })).replace(/=+$/, '')}.s`;
}

const ACCOUNT = { email: 'me@example.com', token: token('u1'), name: 'Me', domain: 'example.com', mailboxId: 'mbx1', domainId: '' };

let wrapper: VueWrapper | undefined;

beforeEach(() => {
  vi.resetModules();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  localStorage.setItem('webmail_accounts', JSON.stringify([ACCOUNT]));
  localStorage.setItem('webmail_active_email', ACCOUNT.email);
  localStorage.setItem('webmail_token', ACCOUNT.token);
});
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
  localStorage.clear();
});

async function mountApp(firstMessage: Record<string, unknown> = {}) {
  for (const call of Object.values(api)) call.mockReset();
  api.getFolders.mockResolvedValue({ folders: [{ name: 'INBOX', unreadCount: 1, totalCount: 1 }] });
  api.getMessages.mockResolvedValue({
    messages: [{ filename: 'm1', subject: 'Hello', from: 'ann@example.com', date: '2026-03-01T10:00:00Z', ...firstMessage }],
    pagination: { total: 1 },
  });
  api.setStarred.mockResolvedValue({});
  api.moveMessage.mockResolvedValue({});
  api.snoozeMessage.mockResolvedValue({});
  api.applyLabel.mockResolvedValue({});
  api.setReadStatus.mockResolvedValue({});
  api.getQuota.mockResolvedValue({ usedBytes: 1, limitBytes: 10, usedPercent: 10 });
  api.getMailbox.mockResolvedValue({ mailbox: {} });
  api.getDelegatedMailboxes.mockResolvedValue({ delegatedMailboxes: [] });
  api.getMessage.mockResolvedValue({ message: {} });
  api.getUserSettings.mockRejectedValue(new Error('not here'));
  const calls = api;
  const { default: App } = await import('@/app/App.vue');
  const { createAppRouter } = await import('@/app/routes');
  const { i18n } = await import('@/i18n');
  const router = createAppRouter(createMemoryHistory());
  await router.push('/webmail');
  wrapper = mount(App, { global: { plugins: [router, i18n] } });
  await vi.advanceTimersByTimeAsync(0);
  await flushPromises();
  return calls;
}

// The first test loads the whole client, which takes a while on a busy machine.
describe('the mail page', { timeout: 60_000 }, () => {
  it('loads the inbox at mount and shows its rows', async () => {
    const calls = await mountApp();
    await vi.advanceTimersByTimeAsync(10);
    expect(calls.getFolders).toHaveBeenCalledTimes(1);
    expect(calls.getMessages).toHaveBeenCalledWith('mbx1', { folder: 'INBOX', page: 1, perPage: 200 });
    expect(wrapper?.findAll('.message-row[data-row-id]').map((row) => row.attributes('data-row-id'))).toEqual(['m1']);
  });

  it('starts the archive backfill for the mailbox 12 s after loading, unless the page is gone by then', async () => {
    backfillStart.mockClear();
    await mountApp();
    await vi.advanceTimersByTimeAsync(11_900);
    expect(backfillStart).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(200);
    expect(backfillStart).toHaveBeenCalledWith('mbx1');

    backfillStart.mockClear();
    wrapper?.unmount();
    wrapper = undefined;
    await mountApp();
    (wrapper as VueWrapper | undefined)?.unmount();
    wrapper = undefined;
    await vi.advanceTimersByTimeAsync(15_000);
    expect(backfillStart).not.toHaveBeenCalled();
  });

  it('runs exactly one set of polls after being re-created by wake-ups', async () => {
    const calls = await mountApp();
    for (let wake = 0; wake < 2; wake += 1) {
      window.dispatchEvent(new CustomEvent('api:wakeup'));
      await vi.advanceTimersByTimeAsync(10);
      await flushPromises();
    }
    // One mount sequence per page created.
    expect(calls.getFolders).toHaveBeenCalledTimes(3);
    calls.getFolders.mockClear();
    calls.getQuota.mockClear();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(calls.getFolders).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(270_000);
    // Nine more mailbox polls, each with a quota refresh, plus the one 300 s refresh.
    expect(calls.getFolders).toHaveBeenCalledTimes(10);
    expect(calls.getQuota).toHaveBeenCalledTimes(11);
  });

  // The list's star on a conversation row acts on every message the row carries: a row whose
  // older message is starred shows a star, and a click that clears it unstars that message too.
  it.each([
    { name: 'an older message starred, cleared', stars: [false, true], variant: null, saved: [['m0', false]] },
    { name: 'none starred, a variant chosen', stars: [false, false], variant: 'red-star', saved: [['m1', true], ['m0', true]] },
    { name: 'all starred, another variant', stars: [true, true], variant: 'blue-star', saved: [] },
  ])('$name saves $saved', async ({ stars, variant, saved }) => {
    const calls = await mountApp();
    calls.getMessages.mockResolvedValue({
      messages: [
        { filename: 'm1', subject: 'Re: Plan', from: 'ann@example.com', date: '2026-03-01T10:00:00Z', isStarred: stars[0] },
        { filename: 'm0', subject: 'Plan', from: 'ann@example.com', date: '2026-03-01T09:00:00Z', isStarred: stars[1] },
      ],
      pagination: { total: 2 },
    });
    // The sidebar's inbox entry loads the folder again.
    await wrapper?.find('[data-folder="inbox"]').trigger('click');
    await vi.advanceTimersByTimeAsync(10);
    await flushPromises();
    const { MailMessageList } = await import('@/mail/list/message-list');
    wrapper?.findComponent(MailMessageList).vm.$emit('set-star-variant', 'm1', variant, ['m1', 'm0']);
    await flushPromises();
    expect(calls.setStarred.mock.calls.map((call) => [call[1], call[2]])).toEqual(saved);
    const row = wrapper?.find('.message-row[data-row-id="m1"]');
    expect(row?.find(`[title="${variant === null ? 'Star' : variant === 'red-star' ? 'Red star' : 'Blue star'}"]`).exists()).toBe(true);
  });

  it('the phone label sheet labels every message of a selected conversation', async () => {
    const calls = await mountApp();
    calls.getMessages.mockResolvedValue({
      messages: [
        { filename: 'm1', subject: 'Re: Plan', from: 'ann@example.com', date: '2026-03-01T10:00:00Z' },
        { filename: 'm0', subject: 'Plan', from: 'ann@example.com', date: '2026-03-01T09:00:00Z' },
      ],
      pagination: { total: 2 },
    });
    // The sidebar's inbox entry loads the folder again.
    await wrapper?.find('[data-folder="inbox"]').trigger('click');
    await vi.advanceTimersByTimeAsync(10);
    await flushPromises();
    const { MailMessageList } = await import('@/mail/list/message-list');
    wrapper?.findComponent(MailMessageList).vm.$emit('toggle-select', 'm1');
    await flushPromises();
    const { default: MobileSelectionBar } = await import('./MobileSelectionBar.vue');
    wrapper?.findComponent(MobileSelectionBar).vm.$emit('label-apply', ['work']);
    await flushPromises();
    expect(calls.applyLabel.mock.calls).toEqual([
      ['mbx1', 'm1', 'work'],
      ['mbx1', 'm0', 'work'],
    ]);
  });

  // The list's events reach the service through the page, a conversation with all its messages.
  it.each([
    { event: ['bulk-action', 'archive', ['m1', 'm0']], call: 'moveMessage', args: [['mbx1', 'm1', 'Archive', 'INBOX'], ['mbx1', 'm0', 'Archive', 'INBOX']] },
    { event: ['quick-action', 'spam', 'm1', ['m1']], call: 'moveMessage', args: [['mbx1', 'm1', 'Junk', 'INBOX']] },
    { event: ['snooze', 'm1', '2026-03-05T08:00:00.000Z', ['m1']], call: 'snoozeMessage', args: [['mbx1', 'm1', '2026-03-05T08:00:00.000Z', 'inbox']] },
  ])('the list event $event.0 calls $call', async ({ event, call, args }) => {
    const calls = await mountApp();
    await vi.advanceTimersByTimeAsync(10);
    const { MailMessageList } = await import('@/mail/list/message-list');
    const [name, ...rest] = event as [string, ...unknown[]];
    // The service no longer lists it, for the reloads that some actions ask for.
    calls.getMessages.mockResolvedValue({ messages: [], pagination: { total: 0 } });
    wrapper?.findComponent(MailMessageList).vm.$emit(name, ...rest);
    await flushPromises();
    expect((calls as unknown as Record<string, { mock: { calls: unknown[][] } }>)[call].mock.calls).toEqual(args);
    expect(wrapper?.findAll('.message-row[data-row-id]')).toHaveLength(0);
  });

  // Each change of a message's state reaches its row on screen, whoever makes it: the list, the
  // selection bar, the reader or the service renaming the message. The service holds every
  // answer back, so what the row shows comes from the change itself, not from a reload.
  const row = () => wrapper?.find('.message-row');
  const rowState = () => ({
    id: row()?.attributes('data-row-id'),
    unread: row()?.attributes('data-unread'),
    starred: row()?.find('[aria-pressed]').attributes('aria-pressed'),
  });
  const listEmit = async (...args: unknown[]) => {
    const { MailMessageList } = await import('@/mail/list/message-list');
    wrapper?.findComponent(MailMessageList).vm.$emit(...(args as [string]));
    await flushPromises();
  };
  const closeReader = async () => {
    const { MailEmailView } = await import('@/mail/reader/view');
    wrapper?.findComponent(MailEmailView).vm.$emit('close');
    await flushPromises();
  };
  const pending = () => new Promise<never>(() => {});
  it.each([
    {
      name: 'marked read from the list',
      act: () => listEmit('quick-action', 'read', 'm1', ['m1']),
      expected: { id: 'm1', unread: 'false', starred: 'false' },
    },
    {
      name: 'marked unread from the list',
      seen: true,
      act: () => listEmit('quick-action', 'unread', 'm1', ['m1']),
      expected: { id: 'm1', unread: 'true', starred: 'false' },
    },
    {
      name: 'renamed by the service as it is marked read',
      renamed: 'm1-seen',
      act: () => listEmit('quick-action', 'read', 'm1', ['m1']),
      expected: { id: 'm1-seen', unread: 'false', starred: 'false' },
    },
    {
      name: 'opened, before the service answers',
      hold: true,
      act: async () => {
        await listEmit('open-email', 'm1');
        await closeReader();
      },
      expected: { id: 'm1', unread: 'false', starred: 'false' },
    },
    {
      name: 'starred from the phone selection bar',
      hold: true,
      act: async () => {
        await listEmit('toggle-select', 'm1');
        const { default: MobileSelectionBar } = await import('./MobileSelectionBar.vue');
        wrapper?.findComponent(MobileSelectionBar).vm.$emit('star', ['m1']);
        await flushPromises();
      },
      expected: { id: 'm1', unread: 'true', starred: 'true' },
    },
    {
      name: 'starred in the reader',
      hold: true,
      act: async () => {
        await listEmit('open-email', 'm1');
        await wrapper?.find('[data-star]').trigger('click');
        await flushPromises();
        expect(wrapper?.find('[data-star]').attributes('title')).toBe('Remove star');
        await closeReader();
      },
      expected: { id: 'm1', unread: 'false', starred: 'true' },
    },
    {
      name: 'marked unread from the reader menu',
      act: async () => {
        await listEmit('open-email', 'm1');
        await wrapper?.find('[data-more]').trigger('click');
        const item = wrapper?.findAll('[role="menu"] button').find((button) => button.text() === 'Mark as unread');
        await item?.trigger('click');
        await flushPromises();
        await closeReader();
      },
      saved: [['m1', false]],
      expected: { id: 'm1', unread: 'true', starred: 'false' },
    },
  ])('a row $name shows it at once', async ({ seen, renamed, hold, act, saved, expected }) => {
    const calls = await mountApp(seen ? { flags: { seen: true } } : {});
    await vi.advanceTimersByTimeAsync(10);
    expect(rowState()).toEqual({ id: 'm1', unread: seen ? 'false' : 'true', starred: 'false' });
    if (hold) {
      calls.setReadStatus.mockImplementation(pending);
      calls.setStarred.mockImplementation(pending);
    } else if (renamed) calls.setReadStatus.mockResolvedValue({ newFilename: renamed });
    await act();
    expect(rowState()).toEqual(expected);
    if (saved) expect(calls.setReadStatus.mock.calls.slice(-saved.length).map((call) => [call[1], call[2]])).toEqual(saved);
  });
});
