// The workspace's view state as the mail page owns it: created once per page, kept in step with
// the address bar and the mailbox's conversation setting, and handed down to the layout.
import { onBeforeUnmount, provide, reactive, watch } from 'vue';
import { useRoute, useRouter, type LocationQueryRaw } from 'vue-router';
import { mailApi } from '@/api';
import { useMailboxSettings } from '@/data/mailbox-settings';
import { deviceStorage } from '@/data/storage';
import { useToast } from '@/ui/toast';
import { createLayoutState, type LayoutEvents } from './layout-state';
import { workspaceKey } from './workspace-key';

function setParam(query: LocationQueryRaw, name: string, value: string | null): void {
  if (value) query[name] = value;
  else delete query[name];
}

/**
 * Creates the page's workspace state and provides it to the components below. The address is
 * read once: later changes of it do not reach a page already shown.
 */
export function useWorkspaceState(mailboxId: () => string, events: LayoutEvents) {
  const route = useRoute();
  const router = useRouter();
  const toast = useToast();
  const state = createLayoutState(
    mailboxId,
    route.query,
    {
      searchMessages: (mailbox, body) => mailApi.searchMessages(mailbox, body),
      setStarred: (mailbox, id, starred) => mailApi.setStarred(mailbox, id, starred),
      createBlock: (mailbox, record, key) => mailApi.createBlock(mailbox, record, key),
      toastSuccess: (title, message) => void toast.success(title, message),
      toastError: (title, message) => void toast.error(title, message),
      storage: deviceStorage(),
    },
    events,
  );

  // Conversations follow the mailbox's setting whenever it holds a yes or no.
  watch(
    () => useMailboxSettings(mailboxId() || null).settings.value.conversationView,
    (value) => state.followConversationSetting(value),
    { immediate: true },
  );

  // The address bar follows the view without adding history entries. One watcher writes all three
  // values: separate replaces in one tick would each start from the query before the others.
  watch([state.activeFolder, state.activeTool, state.viewingThread], ([folder, tool, id]) => {
    const query: LocationQueryRaw = { ...router.currentRoute.value.query };
    setParam(query, 'folder', folder === 'inbox' ? null : folder);
    setParam(query, 'tool', tool || null);
    setParam(query, 'msg', id);
    void router.replace({ query }).catch(() => {});
  });

  onBeforeUnmount(() => state.dispose());
  provide(workspaceKey, state);
  return state;
}

export type WorkspaceState = ReturnType<typeof useWorkspaceState>;

/** The state with its refs unwrapped, as the page's helpers read and call it. */
export function workspaceView(state: WorkspaceState) {
  return reactive(state);
}

export type WorkspaceView = ReturnType<typeof workspaceView>;
