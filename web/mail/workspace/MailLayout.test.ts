import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick } from 'vue';
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils';
import { createMemoryHistory, createRouter, type Router } from 'vue-router';
import { message } from '@/data/offline/test-fixture';
import { i18n } from '@/i18n';
import MailLayout from './MailLayout.vue';
import { useWorkspaceState, workspaceView, type WorkspaceState } from './workspace-state';

async function mountAt(path: string) {
  const router: Router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/webmail', component: { render: () => null } }] });
  await router.push(path);
  await router.isReady();
  const events = { selectFolder: vi.fn(), openEmail: vi.fn(), compose: vi.fn() };
  let state: WorkspaceState | undefined;
  // The page's part: it owns the state and hands it down; the layout shows it.
  const Host = defineComponent(() => {
    state = useWorkspaceState(() => 'mbx', events);
    return () => h(MailLayout, { mailboxId: 'mbx', standalone: true });
  });
  const wrapper = mount(Host, { global: { plugins: [router, i18n] } });
  if (!state) throw new Error('the host made no workspace state');
  return { router, wrapper, events, handle: workspaceView(state) };
}

afterEach(() => vi.restoreAllMocks());
enableAutoUnmount(afterEach);

describe('MailLayout and the address bar', () => {
  it('starts from the query once and keeps folder, tool and message in step with the view', async () => {
    const { router, handle, events } = await mountAt('/webmail?folder=sent&msg=m1&keep=1');
    expect(handle.activeFolder).toBe('sent');
    handle.setMessages([message('m1', 'sent', '2026-03-01T00:00:00Z')]);
    expect(events.openEmail.mock.calls).toEqual([['m1']]);

    handle.openEmail('m1');
    await flushPromises();
    expect(router.currentRoute.value.query).toEqual({ folder: 'sent', msg: 'm1', keep: '1' });

    handle.handleSelectFolder('inbox');
    await flushPromises();
    expect(router.currentRoute.value.query).toEqual({ keep: '1' });
    expect(events.selectFolder.mock.calls).toEqual([['inbox']]);

    handle.handleSelectTool('calendar');
    await flushPromises();
    expect(router.currentRoute.value.query).toEqual({ keep: '1', tool: 'calendar' });

    // A later change of the address does not reach the mounted layout.
    await router.replace({ query: { folder: 'trash' } });
    await nextTick();
    expect(handle.activeFolder).toBe('inbox');
  });

  it('offers the folder list with counts and selects a folder from it', async () => {
    const { wrapper, handle, events } = await mountAt('/webmail');
    handle.updateFolders(handle.folders.map((folder) => (['inbox', 'spam'].includes(folder.slug) ? { ...folder, unread: 4 } : folder)));
    await nextTick();
    // Only the inbox shows its unread count.
    expect(wrapper.find('[data-folder="inbox"] [data-testid="folder-unread"]').text()).toBe('4');
    expect(wrapper.find('[data-folder="spam"] [data-testid="folder-unread"]').exists()).toBe(false);
    await wrapper.find('[data-folder="archive"]').trigger('click');
    expect(handle.activeFolder).toBe('archive');
    expect(events.selectFolder.mock.calls).toEqual([['archive']]);
  });
});

describe('MailLayout and the keyboard', () => {
  it('answers the shortcuts once the mailbox turns them on, and sends the actions to the page as window events', async () => {
    const { useMailboxSettings } = await import('@/data/mailbox-settings');
    const { wrapper, handle, events } = await mountAt('/webmail?folder=sent');
    const archived = vi.fn();
    window.addEventListener('velmora:shortcut:archive', archived);
    const press = (key: string, init: KeyboardEventInit = {}) => window.dispatchEvent(new KeyboardEvent('keydown', { key, ...init }));

    press('e');
    expect(archived).not.toHaveBeenCalled();
    press('?', { shiftKey: true });
    expect(handle.kbdHelpOpen).toBe(true);

    useMailboxSettings('mbx').settings.value = { ...useMailboxSettings('mbx').settings.value, keyboardShortcutsEnabled: true };
    press('e');
    expect(archived).toHaveBeenCalledTimes(1);
    press('g');
    press('i');
    expect(handle.activeFolder).toBe('inbox');
    expect(events.selectFolder.mock.calls).toEqual([['inbox']]);

    wrapper.unmount();
    press('e');
    expect(archived).toHaveBeenCalledTimes(1);
    window.removeEventListener('velmora:shortcut:archive', archived);
  });
});

describe('MailLayout outside a page', () => {
  it('fails at once with a clear error when no page provides the workspace state', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(() => mount(MailLayout, { global: { plugins: [i18n] } })).toThrow(/No workspace state/);
  });
});
