// Runs in chromium: opens one folder of the offline copy in the workspace (read, group, first
// rows drawn) against the same folder's IndexedDB read alone, in the same run.
import { createApp, defineComponent, h, nextTick } from 'vue';
import { createMemoryHistory, createRouter } from 'vue-router';
import { normalizeApiMessage, useOfflineStore, type MailMessage } from '@/data/offline';
import { i18n } from '@/i18n';
import { MailMessageList } from '@/mail/list/message-list';
import MailLayout from '@/mail/workspace/MailLayout.vue';
import { useWorkspaceState, type WorkspaceState } from '@/mail/workspace/workspace-state';

const MAILBOX = 'bench-folder-open';
const PREFIXES = ['', 'Re: ', 'Fwd: ', 'AW: '];

function folderOf(count: number): MailMessage[] {
  const start = Date.parse('2026-01-01T00:00:00.000Z');
  return Array.from({ length: count }, (_, i) =>
    normalizeApiMessage(
      {
        filename: `${String(i).padStart(6, '0')}.eml`,
        messageId: `<m${i}@bench>`,
        from: `sender${i % 400}@example.com`,
        fromName: `Sender ${i % 400}`,
        to: ['me@example.com'],
        subject: `${PREFIXES[i % PREFIXES.length]}Topic ${Math.floor(i / 3)}`,
        preview: 'A short preview of the message text, as the list shows it under the subject line.',
        size: 4000 + i,
        flags: { seen: i % 3 === 0 },
        date: new Date(start + ((i * 7919) % count) * 60_000).toISOString(),
      },
      'inbox',
      MAILBOX,
    ),
  );
}

let workspace: WorkspaceState | undefined;

// The workspace's own pairing: the page owns the state, the layout frames the message list.
const Host = defineComponent(() => {
  workspace = useWorkspaceState(() => '', { selectFolder: () => {}, openEmail: () => {}, compose: () => {} });
  const state = workspace;
  return () =>
    h(MailLayout, { mailboxId: '', standalone: true }, {
      default: () =>
        h(MailMessageList, {
          threads: state.threadedMessages.value,
          threadingEnabled: state.threadingEnabled.value,
          activeFolder: state.activeFolder.value,
          infiniteList: true,
          totalMessageCount: state.threadedMessages.value.length,
        }),
    });
});

const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: Host }] });
createApp({ render: () => h(Host) }).use(router).use(i18n).mount('#app');

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

async function timed(work: () => Promise<unknown>): Promise<number> {
  const started = performance.now();
  await work();
  return performance.now() - started;
}

interface Round {
  read: number;
  open: number;
}

async function runFolderOpenBench(count: number, rounds: number): Promise<Round[]> {
  await router.isReady();
  const store = useOfflineStore(MAILBOX);
  await store.putMessages(folderOf(count));
  const results: Round[] = [];
  for (let round = 0; round < rounds; round += 1) {
    workspace?.setMessages([]);
    await nextTick();
    await frame();
    const read = await timed(() => store.getMessagesByFolder('inbox'));
    const open = await timed(async () => {
      const list = await store.getMessagesByFolder('inbox');
      workspace?.setMessages(list);
      await nextTick();
      await frame();
      if (!document.querySelector('.message-row')) throw new Error('no rows drawn');
    });
    results.push({ read, open });
  }
  await store.destroy();
  return results;
}

(window as unknown as { runFolderOpenBench: typeof runFolderOpenBench }).runFolderOpenBench = runFolderOpenBench;
