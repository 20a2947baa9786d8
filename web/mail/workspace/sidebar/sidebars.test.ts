// The three sidebars as the user drives them: sections, inline inputs, drops, the tree and the rail.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { mount } from '@vue/test-utils';
import { i18n } from '@/i18n';
import { useWebmailAccounts, type WebmailAccount } from '@/data/accounts';
import { emptyFolderList } from '../folders';
import AccountsTreeSidebar from './AccountsTreeSidebar.vue';
import MailFolderSidebar from './MailFolderSidebar.vue';
import MailNavRail from './MailNavRail.vue';
import { THREADS_TRANSFER_TYPE, TREE_EXPANDED_KEY } from './sidebar-model';

function transfer(data: Record<string, string>): DataTransfer {
  return { types: Object.keys(data), getData: (type: string) => data[type] ?? '', dropEffect: 'none', setData: vi.fn(), effectAllowed: 'all' } as unknown as DataTransfer;
}

const customFolders = ['Zeta', 'alpha', 'Beta', 'gamma', 'Delta', 'epsilon', 'Eta', 'Theta'].map((name) => ({ name, slug: name.toLowerCase(), count: 2 }));

function mountSidebar(props: Record<string, unknown> = {}) {
  return mount(MailFolderSidebar, {
    props: { folders: emptyFolderList(), customFolders, labels: [{ name: 'Travel', slug: 'travel', color: '#1a73e8' }], activeFolder: 'inbox', ...props },
    global: { plugins: [i18n] },
    attachTo: document.body,
  });
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  document.body.innerHTML = '';
  vi.useRealTimers();
});

describe('MailFolderSidebar', () => {
  it('shows the archive backfill while it runs and once it is done, and nothing before', async () => {
    const sidebar = mountSidebar();
    expect(sidebar.find('[data-testid="sidebar-backfill"]').exists()).toBe(false);
    await sidebar.setProps({ backfill: { running: true, done: 30, total: 120, folder: 'sent', completedOnce: false, missing: 0, unreadFolders: [], retryAt: 0 } });
    expect(sidebar.get('[data-backfill-text]').text()).toBe('Saving emails… 30 of 120 · Sent');
    expect(sidebar.get('[data-testid="sidebar-backfill"] .bg-blue-600').attributes('style')).toContain('width: 25%');
    await sidebar.setProps({ backfill: { running: false, done: 120, total: 120, folder: '', completedOnce: true, missing: 0, unreadFolders: [], retryAt: 0 } });
    expect(sidebar.get('[data-backfill-text]').text()).toBe('All emails saved on this device (120)');
  });

  it('shows custom folders by name, the eighth only after "More"', async () => {
    const sidebar = mountSidebar();
    const names = () => sidebar.findAll('[data-folder]').map((row) => row.attributes('data-folder')).slice(7);
    expect(names()).toEqual(['alpha', 'beta', 'delta', 'epsilon', 'eta', 'gamma', 'theta']);
    await sidebar.get('[data-action="more-folders"]').trigger('click');
    expect(names()).toContain('zeta');
    expect(sidebar.get('[data-action="more-folders"]').text()).toBe('Less');
  });

  it('creates a folder from the inline input: Enter keeps, Escape drops, leaving keeps only a name', async () => {
    const sidebar = mountSidebar();
    for (const [text, finish, expected] of [
      ['  Receipts ', 'enter', [['Receipts']]],
      ['Nope', 'esc', []],
      ['Kept', 'blur', [['Kept']]],
      ['   ', 'blur', []],
    ] as const) {
      await sidebar.get('[data-action="create-folder"]').trigger('click');
      const input = sidebar.get<HTMLInputElement>('input[placeholder="New folder name"]');
      expect(document.activeElement).toBe(input.element);
      await input.setValue(text);
      if (finish === 'blur') await input.trigger('blur');
      else await input.trigger('keydown', { key: finish === 'enter' ? 'Enter' : 'Escape' });
      expect(sidebar.find('input[placeholder="New folder name"]').exists()).toBe(false);
      expect(sidebar.emitted('create-folder')?.splice(0) ?? []).toEqual(expected);
    }
  });

  it('opens a collapsed section when creating, and remembers the collapse', async () => {
    localStorage.setItem('webmail:sidebar:labelsCollapsed', '1');
    const sidebar = mountSidebar();
    expect(sidebar.find('[data-label="travel"]').exists()).toBe(false);
    await sidebar.get('[data-action="create-label"]').trigger('click');
    expect(localStorage.getItem('webmail:sidebar:labelsCollapsed')).toBe('0');
    const input = sidebar.get('input[placeholder="New label name"]');
    await input.setValue('Receipts');
    await input.trigger('keydown', { key: 'Enter' });
    expect(sidebar.emitted('create-label')).toEqual([['Receipts']]);
  });

  it('renames a folder in place and recolours a label from the grid', async () => {
    const sidebar = mountSidebar();
    await sidebar.get('[data-folder="beta"] [data-action="rename-folder"]').trigger('click');
    const input = sidebar.get<HTMLInputElement>('.sidebar-name-input');
    expect(input.element.value).toBe('Beta');
    await input.setValue('Beta 2');
    await input.trigger('keydown', { key: 'Enter' });
    expect(sidebar.emitted('rename-folder')).toEqual([['beta', 'Beta 2']]);

    await sidebar.get('[data-label="travel"] [data-action="recolor-label"]').trigger('click');
    const swatches = sidebar.findAll('[data-testid="label-color-grid"] button');
    expect(swatches).toHaveLength(18);
    await swatches[4].trigger('click');
    expect(sidebar.emitted('recolor-label')).toEqual([['travel', '#1a73e8']]);
    expect(sidebar.find('[data-testid="label-color-grid"]').exists()).toBe(false);
  });

  it.each([
    ['alpha', true],
    ['archive', true],
    ['drafts', false],
    ['scheduled', false],
    ['inbox', false],
  ])('a drop of rows on %s moves them: %s', async (slug, moves) => {
    const sidebar = mountSidebar();
    const row = sidebar.get(`[data-folder="${slug}"]`);
    const dataTransfer = transfer({ [THREADS_TRANSFER_TYPE]: JSON.stringify(['m1', 'm2']) });
    await row.trigger('dragover', { dataTransfer });
    expect(row.classes('sidebar-drop-target')).toBe(moves);
    await row.trigger('drop', { dataTransfer });
    expect(sidebar.emitted('drop-move')).toEqual(moves ? [[slug, ['m1', 'm2']]] : undefined);
  });

  it('ignores drops that carry no ids and drags of other kinds', async () => {
    const sidebar = mountSidebar();
    const row = sidebar.get('[data-folder="alpha"]');
    await row.trigger('dragover', { dataTransfer: transfer({ 'text/plain': 'me@x.test' }) });
    expect(row.classes('sidebar-drop-target')).toBe(false);
    await row.trigger('drop', { dataTransfer: transfer({ [THREADS_TRANSFER_TYPE]: 'garbage' }) });
    expect(sidebar.emitted('drop-move')).toBeUndefined();
  });

  it('shows the storage bar only with a total', async () => {
    const sidebar = mountSidebar();
    expect(sidebar.find('[data-testid="sidebar-storage"]').exists()).toBe(false);
    await sidebar.setProps({ storageUsed: 1.5 * 1024 ** 3, storageTotal: 2 * 1024 ** 3, storagePercent: 75 });
    expect(sidebar.get('[data-testid="sidebar-storage"]').text()).toBe('1.5 GB of 2.0 GB');
    expect(sidebar.get('[data-testid="sidebar-storage"] .bg-orange-500').attributes('style')).toContain('width: 75%');
  });
});

describe('AccountsTreeSidebar', () => {
  const accounts: WebmailAccount[] = [
    { email: 'me@x.test', token: 't1', name: 'Me', domain: 'x.test', mailboxId: 'm1', domainId: '', inboxUnread: 9 },
    { email: 'ops@x.test', token: 't2', name: 'Ops', domain: 'x.test', mailboxId: 'm2', domainId: '', inboxUnread: 4 },
  ];

  function mountTree() {
    const store = useWebmailAccounts();
    for (const account of accounts) store.addAccount(account);
    store.switchAccount('me@x.test');
    return mount(AccountsTreeSidebar, {
      props: { folders: emptyFolderList().map((folder) => (folder.slug === 'inbox' ? { ...folder, unread: 2 } : folder)), customFolders: [{ name: 'Clients', slug: 'clients', count: 1 }], activeFolder: 'inbox' },
      global: { plugins: [i18n] },
    });
  }

  afterEach(async () => {
    await useWebmailAccounts().signOutAll();
  });

  it('opens the active account by default, lists its folders with Scheduled last of the system ones', () => {
    const tree = mountTree();
    const mine = tree.findAll('[data-tree-folder^="me@x.test/"]').map((row) => row.attributes('data-tree-folder')!.split('/')[1]);
    expect(mine).toEqual(['inbox', 'sent', 'drafts', 'spam', 'trash', 'archive', 'scheduled', 'clients']);
    expect(tree.findAll('[data-tree-folder^="ops@x.test/"]')).toHaveLength(0);
    expect(tree.findAll('[data-testid="tree-badge"]').map((badge) => badge.text())).toEqual(['2', '4']);
  });

  it('stores every toggle as the whole map', async () => {
    const tree = mountTree();
    await tree.get('[data-tree-account="ops@x.test"]').trigger('click');
    expect(JSON.parse(localStorage.getItem(TREE_EXPANDED_KEY) ?? '{}')).toEqual({ 'ops@x.test': true });
    expect(tree.findAll('[data-tree-folder^="ops@x.test/"]').map((row) => row.text())).toEqual(['Inbox4', 'Drafts', 'Sent', 'Spam', 'Trash', 'Archive']);
  });

  it('moves a drop on Drafts, but not on the open folder or another account', async () => {
    const tree = mountTree();
    await tree.get('[data-tree-account="ops@x.test"]').trigger('click');
    const dataTransfer = transfer({ 'text/plain': 'a,b' });
    for (const target of ['me@x.test/drafts', 'me@x.test/inbox', 'ops@x.test/archive']) {
      await tree.get(`[data-tree-folder="${target}"]`).trigger('dragover', { dataTransfer });
      await tree.get(`[data-tree-folder="${target}"]`).trigger('drop', { dataTransfer });
    }
    expect(tree.emitted('drop-move')).toEqual([['drafts', ['a', 'b']]]);
  });

  it('double-clicking another account switches to it and opens its inbox in a new page', async () => {
    const assign = vi.fn();
    vi.stubGlobal('location', { ...window.location, assign });
    const tree = mountTree();
    await tree.get('[data-tree-account="ops@x.test"]').trigger('dblclick');
    expect(useWebmailAccounts().activeAccount.value?.email).toBe('ops@x.test');
    expect(assign).toHaveBeenCalledWith('/webmail?folder=inbox');
    vi.unstubAllGlobals();
  });
});

describe('MailNavRail', () => {
  const accounts = ['a@x.test', 'b@x.test', 'c@x.test'].map((email, index) => ({ email, token: '', name: index === 1 ? '' : `n${index}`, domain: 'x.test', mailboxId: `m${index}`, domainId: '', inboxUnread: index * 60 }));

  const mountRail = () => mount(MailNavRail, { props: { activeEmail: 'a@x.test', activeUnread: 3, accounts, storageTotal: 100, storageUsed: 50, storagePercent: 50 }, attachTo: document.body, global: { plugins: [i18n] } });

  it('dragging the first of three accounts onto the add button moves it to the end', async () => {
    const rail = mountRail();
    const dataTransfer = transfer({});
    await rail.get('[data-rail-account="a@x.test"]').trigger('dragstart', { dataTransfer });
    await rail.get('[data-action="add-account"]').trigger('dragover', { dataTransfer });
    expect(rail.findAll('[data-testid="rail-slot"]')).toHaveLength(1);
    await rail.get('[data-action="add-account"]').trigger('drop', { dataTransfer });
    expect(rail.emitted('reorder-accounts')).toEqual([[0, 2]]);
    expect(rail.find('[data-testid="rail-slot"]').exists()).toBe(false);
  });

  it('switches only to other accounts and shows badges capped at 99+', async () => {
    const rail = mountRail();
    await rail.get('[data-rail-account="a@x.test"]').trigger('click');
    await rail.get('[data-rail-account="b@x.test"]').trigger('click');
    expect(rail.emitted('switch-account')).toEqual([['b@x.test']]);
    expect(rail.findAll('[data-testid="rail-badge"]').map((badge) => badge.text())).toEqual(['3', '60', '99+']);
    expect(rail.get('[data-rail-account="b@x.test"]').attributes('title')).toBe('Switch to b@x.test');
  });

  it('closes a hover card 120 ms after leaving, unless another opens; the card signs out', async () => {
    vi.useFakeTimers();
    const rail = mountRail();
    const holder = (email: string) => rail.get(`[data-rail-account="${email}"]`).element.parentElement!;
    holder('a@x.test').dispatchEvent(new Event('mouseenter'));
    await nextTick();
    expect(rail.get('[data-testid="rail-card"]').text()).toContain('Storage');
    holder('a@x.test').dispatchEvent(new Event('mouseleave'));
    vi.advanceTimersByTime(100);
    await nextTick();
    expect(rail.find('[data-testid="rail-card"]').exists()).toBe(true);
    vi.advanceTimersByTime(30);
    await nextTick();
    expect(rail.find('[data-testid="rail-card"]').exists()).toBe(false);

    holder('c@x.test').dispatchEvent(new Event('mouseenter'));
    await nextTick();
    expect(rail.get('[data-testid="rail-card"]').text()).not.toContain('Storage');
    await rail.get('[data-testid="rail-card"] [data-action="sign-out"]').trigger('click');
    expect(rail.emitted('sign-out')).toEqual([['c@x.test']]);
    expect(rail.find('[data-testid="rail-card"]').exists()).toBe(false);
  });
});
