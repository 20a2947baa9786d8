// The list's rows from the conversations it is handed. A row is built once per conversation
// object and context, so a new list that keeps most conversations rebuilds only the changed
// ones; the classic table shows them in its own sort.
import { computed, type Ref } from 'vue';
import { useI18n } from 'vue-i18n';
import { useRecentContacts } from '@/data/recent-contacts';
import type { MailThread } from '@/mail/workspace/grouping';
import type { ClassicSort } from './list-preferences';
import { buildListRow, sortRows, type ListRow } from './list-rows';
import type { MessageListValues } from './message-list-props';
import type { ListLook } from './paging';

export function useListRows(props: MessageListValues, look: Readonly<Ref<ListLook>>, sort: Readonly<Ref<ClassicSort>>) {
  const { t, locale } = useI18n();
  const contacts = useRecentContacts().all;
  const rowCache = new WeakMap<MailThread, { key: string; row: ListRow }>();
  const rows = computed<ListRow[]>(() => {
    const context = {
      threadingEnabled: props.threadingEnabled,
      activeFolder: props.activeFolder,
      contacts: contacts.value,
      locale: locale.value,
      draftLabel: t('messageList.draft'),
    };
    const key = `${context.threadingEnabled}|${context.activeFolder}|${contacts.value.length}|${context.locale}`;
    return props.threads.map((thread) => {
      const cached = rowCache.get(thread);
      if (cached && cached.key === key) return cached.row;
      const row = buildListRow(thread, context);
      rowCache.set(thread, { key, row });
      return row;
    });
  });
  const sortedRows = computed(() => (look.value === 'table' ? sortRows(rows.value, sort.value) : rows.value));
  return { rows, sortedRows };
}
